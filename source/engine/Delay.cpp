#include "Delay.h"

#include "Silence.h"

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
    quietSamples = lineLength();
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

    const bool silentInput = isSilent (left, n) && isSilent (right, n);

    if (silentInput && isQuiet())
    {
        skip (n, target);
        return;
    }

    // Once the time has reached its target the glide adds exactly zero, so it can be left out.
    const bool gliding = smoothedDelay != target;

    if (s.pingPong)
        gliding ? run<true, true> (left, right, n, target, feedback, delayMix, reverbMix)
                : run<false, true> (left, right, n, target, feedback, delayMix, reverbMix);
    else
        gliding ? run<true, false> (left, right, n, target, feedback, delayMix, reverbMix)
                : run<false, false> (left, right, n, target, feedback, delayMix, reverbMix);

    // A decaying one-pole never reaches zero on its own: it sticks at the smallest denormal and keeps
    // the lines busy with slow arithmetic. Far below hearing, so snap it once per chunk.
    if (std::abs (feedbackLeft) < 1e-20f)
        feedbackLeft = 0.0f;
    if (std::abs (feedbackRight) < 1e-20f)
        feedbackRight = 0.0f;

    // Quiet is only looked for while the input is silent: then only the echoes are written.
    if (!silentInput || writtenPeak (n) >= quietLevel)
        quietSamples = 0;
    else
        quietSamples = std::min (quietSamples + n, size);
}

template <bool Gliding, bool PingPong>
void Delay::run (const float* left, const float* right, int n, double target, float feedback, float delayMix, float reverbMix) noexcept
{
    // Locals: the line writes could otherwise alias every member and force reloads each sample.
    const int size = lineLength();
    float* lineL = lineLeft.data();
    float* lineR = lineRight.data();
    float* outTapL = tapLeft.data();
    float* outTapR = tapRight.data();
    float* outSendL = sendLeft.data();
    float* outSendR = sendRight.data();
    double delay = smoothedDelay;
    int write = writeIndex;
    float lowL = feedbackLeft, lowR = feedbackRight;

    for (int i = 0; i < n; ++i)
    {
        // The time glides towards its target, so tempo and choice changes bend the echoes instead of clicking.
        if constexpr (Gliding)
            delay += (target - delay) * 0.0005;

        double r = (double) write - delay;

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
        lowL += (tapL - lowL) * 0.45f;
        lowR += (tapR - lowR) * 0.45f;

        const float dryL = left[i], dryR = right[i];

        if constexpr (PingPong)
        {
            lineL[write] = (dryL + dryR) * 0.5f * delayMix + lowR * feedback;
            lineR[write] = lowL * feedback;
        }
        else
        {
            lineL[write] = dryL * delayMix + lowL * feedback;
            lineR[write] = dryR * delayMix + lowR * feedback;
        }

        if (++write >= size)
            write = 0;

        outTapL[i] = tapL;
        outTapR[i] = tapR;
        outSendL[i] = (dryL + tapL) * reverbMix;
        outSendR[i] = (dryR + tapR) * reverbMix;
    }

    smoothedDelay = delay;
    writeIndex = write;
    feedbackLeft = lowL;
    feedbackRight = lowR;
}

bool Delay::isQuiet() const noexcept
{
    return quietSamples >= lineLength() && std::abs (feedbackLeft) < quietLevel && std::abs (feedbackRight) < quietLevel;
}

float Delay::writtenPeak (int n) const noexcept
{
    const int size = lineLength();
    const int count = std::min (n, size);
    const int start = writeIndex - count;
    float peak = 0.0f;

    auto scan = [&peak, this] (int from, int to)
    {
        for (int k = from; k < to; ++k)
            peak = std::max ({ peak, std::abs (lineLeft[(size_t) k]), std::abs (lineRight[(size_t) k]) });
    };

    if (start >= 0)
    {
        scan (start, writeIndex);
    }
    else
    {
        scan (0, writeIndex);
        scan (size + start, size);
    }

    return peak;
}

void Delay::skip (int n, double target) noexcept
{
    // Everything in the lines is below quietLevel and the input is silent: the taps and the send
    // are silence. The clock and the time's glide still move on exactly as they would.
    if (smoothedDelay != target)
        for (int i = 0; i < n; ++i)
            smoothedDelay += (target - smoothedDelay) * 0.0005;

    // Zeros go where the echo's last traces would have gone, so the lines end up exactly silent.
    const int size = lineLength();

    for (int i = 0; i < n;)
    {
        const int length = std::min (n - i, size - writeIndex);
        std::fill_n (lineLeft.begin() + writeIndex, length, 0.0f);
        std::fill_n (lineRight.begin() + writeIndex, length, 0.0f);
        writeIndex += length;

        if (writeIndex >= size)
            writeIndex = 0;

        i += length;
    }

    feedbackLeft = feedbackRight = 0.0f;

    std::fill_n (tapLeft.begin(), n, 0.0f);
    std::fill_n (tapRight.begin(), n, 0.0f);
    std::fill_n (sendLeft.begin(), n, 0.0f);
    std::fill_n (sendRight.begin(), n, 0.0f);
}

} // namespace rk
