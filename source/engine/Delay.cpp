#include "Delay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace rk
{

const std::array<double, 7> delayQuarters{ 0.125, 0.25, 1.0 / 3.0, 0.5, 0.75, 1.0, 1.5 };

Delay::Delay() :
    tapLeft (32), tapRight (32), sendLeft (32), sendRight (32)
{
}

void Delay::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    const auto lineSize = (size_t) (4.0 * sampleRate) + 4;
    const auto workSize = (size_t) std::max (maximumBlockSize, 32);

    lineLeft.assign (lineSize, 0.0f);
    lineRight.assign (lineSize, 0.0f);

    for (auto* buffer : { &tapLeft, &tapRight, &sendLeft, &sendRight })
        buffer->assign (workSize, 0.0f);

    reset();
}

void Delay::reset() noexcept
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writeIndex = 0;
    smoothedDelay = -1.0;
    feedbackLeft = feedbackRight = 0.0f;
}

void Delay::process (const float* left, const float* right, int n, const Settings& s, double bpm, float delayMix, float reverbMix) noexcept
{
    const int size = lineLength();

    if (size < 21) // not prepared: no echoes, the send still carries the dry signal
    {
        for (int i = 0; i < n; ++i)
        {
            tapLeft[(size_t) i] = tapRight[(size_t) i] = 0.0f;
            sendLeft[(size_t) i] = left[i] * reverbMix;
            sendRight[(size_t) i] = right[i] * reverbMix;
        }

        return;
    }

    const auto feedback = std::clamp (s.delayFeedback, 0.0f, 0.92f);
    const double quarters = delayQuarters[(size_t) std::clamp (s.delayTime, 0, 6)];
    const double target = std::clamp (quarters * 60.0 / std::clamp (bpm, 20.0, 400.0) * sampleRate, 16.0, (double) (size - 4));

    if (smoothedDelay < 0.0)
        smoothedDelay = target;

    float* lineL = lineLeft.data();
    float* lineR = lineRight.data();

    for (int i = 0; i < n; ++i)
    {
        // The time glides towards its target, so tempo and choice changes bend the echoes instead of clicking.
        smoothedDelay += (target - smoothedDelay) * 0.0005;

        double r = (double) writeIndex - smoothedDelay;

        if (r < 0.0)
            r += (double) size;

        int i0 = (int) r;
        const auto t = (float) (r - (double) i0);

        if (i0 >= size) // r rounded up to the line length
            i0 -= size;

        const int i1 = i0 + 1 < size ? i0 + 1 : 0;
        const float tapL = lineL[i0] + (lineL[i1] - lineL[i0]) * t;
        const float tapR = lineR[i0] + (lineR[i1] - lineR[i0]) * t;

        // Darker repeats: the low-pass sits in the feedback path only.
        feedbackLeft += (tapL - feedbackLeft) * 0.45f;
        feedbackRight += (tapR - feedbackRight) * 0.45f;

        const float dryL = left[i], dryR = right[i];

        if (s.pingPong)
        {
            lineL[writeIndex] = (dryL + dryR) * 0.5f * delayMix + feedbackRight * feedback;
            lineR[writeIndex] = feedbackLeft * feedback;
        }
        else
        {
            lineL[writeIndex] = dryL * delayMix + feedbackLeft * feedback;
            lineR[writeIndex] = dryR * delayMix + feedbackRight * feedback;
        }

        if (++writeIndex >= size)
            writeIndex = 0;

        tapLeft[(size_t) i] = tapL;
        tapRight[(size_t) i] = tapR;
        sendLeft[(size_t) i] = (dryL + tapL) * reverbMix;
        sendRight[(size_t) i] = (dryR + tapR) * reverbMix;
    }

    // A decaying one-pole never reaches zero on its own: it sticks at the smallest denormal and keeps
    // the lines busy with slow arithmetic. Far below hearing, so snap it once per chunk.
    if (std::abs (feedbackLeft) < 1e-20f)
        feedbackLeft = 0.0f;
    if (std::abs (feedbackRight) < 1e-20f)
        feedbackRight = 0.0f;
}

} // namespace rk
