#include "EffectsChain.h"

#include "FastTanh.h"
#include "Lfo.h"

#include "Silence.h"

#include <algorithm>
#include <cmath>

namespace rk
{

namespace
{
    constexpr double quarterPi = 0.78539816339744830961566084581988;
    constexpr double sqrt2 = 1.4142135623730950488016887242097;

    // Transparent up to 0.7, then bends smoothly towards 1 and never past it.
    float softClip (float y) noexcept
    {
        const float magnitude = std::abs (y);

        if (magnitude <= 0.7f)
            return y;

        const float bent = 0.7f + 0.3f * std::tanh ((magnitude - 0.7f) / 0.3f);
        return y < 0.0f ? -bent : bent;
    }
} // namespace

void EffectsChain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    delayLine.prepare (sampleRate, maximumBlockSize);
    reverb.setSampleRate (sampleRate);
    reset();
}

void EffectsChain::reset() noexcept
{
    filterSweep.reset();
    crushCounter = 0;
    crushHeldLeft = crushHeldRight = 0.0f;
    delayLine.reset();
    reverb.reset();
}

void EffectsChain::process (float* left, float* right, int n, const Settings& s, double bpm, float progress, float lfo) noexcept
{
    // A caller with a larger chunk than prepared for still gets every sample, in slices.
    const int capacity = delayLine.capacity();

    while (n > capacity)
    {
        processChunk (left, right, capacity, s, bpm, progress, lfo);
        left += capacity;
        right += capacity;
        n -= capacity;
    }

    processChunk (left, right, std::max (n, 0), s, bpm, progress, lfo);
}

void EffectsChain::processChunk (float* left, float* right, int n, const Settings& s, double bpm, float progress, float lfo) noexcept
{
    const float p = std::clamp (progress, 0.0f, 1.0f);
    const float u = (lfo + 1.0f) * 0.5f;

    // Silence in, with nothing left ringing in a stage, is silence out of it: such stages only move
    // their clocks on.
    bool silent = isSilent (left, n) && isSilent (right, n);

    // Filter sweep.
    filterSweep.update (s, p, lfo, sampleRate);

    if (!silent || !filterSweep.isSilent()) // zero in with a zero state would give zero out
    {
        filterSweep.process (left, right, n);
        silent = false;
    }

    // Drive: gain into tanh, made up afterwards so that more drive is not much louder.
    const float drive = std::clamp (s.drive + lfoDepth (s, lfoDrive) * u, 0.0f, 1.0f);

    if (drive > 0.001f && !silent)
    {
        const float pre = 1.0f + 8.0f * drive;
        const float post = (1.0f + 1.2f * drive) / pre;

        for (int i = 0; i < n; ++i)
        {
            left[i] = fastTanh (pre * left[i]) * post;
            right[i] = fastTanh (pre * right[i]) * post;
        }
    }

    // Bit-crush: fewer levels and a sample-and-hold rate reduction as crush grows.
    const float crush = std::min (s.crush, 1.0f);

    if (crush > 0.001f)
    {
        const float levels = std::exp2 (15.0f - 11.0f * crush);
        const float mix = std::min (4.0f * crush, 1.0f);
        const int hold = (int) (15.0f * crush * crush);

        if (silent && crushHeldLeft == 0.0f && crushHeldRight == 0.0f)
        {
            // Every reload would hold zero again; only the counter moves.
            if (crushCounter >= n)
                crushCounter -= n;
            else
                crushCounter = hold - (n - crushCounter - 1) % (hold + 1);
        }
        else
        {
            silent = false;

            for (int i = 0; i < n; ++i)
            {
                if (crushCounter > 0)
                {
                    --crushCounter;
                }
                else
                {
                    crushHeldLeft = std::round (left[i] * levels) / levels;
                    crushHeldRight = std::round (right[i] * levels) / levels;
                    crushCounter = hold;
                }

                left[i] += (crushHeldLeft - left[i]) * mix;
                right[i] += (crushHeldRight - right[i]) * mix;
            }
        }
    }

    // Delay and reverb send; the "FX Rise" opens both towards the end of the roll.
    const float fxr = s.fxRise * p;
    const float delayMix = std::clamp (s.delayMix * (1.0f + 1.5f * fxr) + 0.6f * u * lfoDepth (s, lfoDelay), 0.0f, 1.0f);
    const float reverbMix =
        std::clamp (s.reverbMix + 0.7f * fxr * (1.0f - s.reverbMix) + 0.6f * u * lfoDepth (s, lfoReverb), 0.0f, 1.0f);

    // The delay skips silent input once its lines are quiet, and its send is then silent too, which
    // lets an idle reverb skip as well.
    silent = silent && delayLine.isQuiet();
    delayLine.process (left, right, n, s, bpm, delayMix, reverbMix);
    silent = silent && reverb.isIdle();

    // Reverb, fully wet on the send.
    Reverb::Parameters parameters;
    parameters.roomSize = std::clamp (0.3f + 0.68f * s.reverbSize, 0.0f, 1.0f);
    parameters.damping = std::clamp (s.reverbDamp, 0.0f, 1.0f);
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);

    float* sendL = delayLine.sendLeft.data();
    float* sendR = delayLine.sendRight.data();

    if (n > 0)
        reverb.processStereo (sendL, sendR, n);

    // Output stage: volume, LFO volume and a constant-power LFO pan, unity at the centre.
    const double gain = s.volume <= -59.9f ? 0.0 : std::pow (10.0, (double) s.volume / 20.0);
    const double volumeMod = 1.0 - (double) std::clamp (lfoDepth (s, lfoVolume), 0.0f, 1.0f) * (1.0 - (double) u);
    const double angle = ((double) std::clamp (lfo * lfoDepth (s, lfoPan), -1.0f, 1.0f) + 1.0) * quarterPi;
    const auto targetLeft = (float) (sqrt2 * gain * volumeMod * std::cos (angle));
    const auto targetRight = (float) (sqrt2 * gain * volumeMod * std::sin (angle));
    const float width = std::clamp (s.width, 0.0f, 2.0f);

    if (silent)
    {
        std::fill_n (left, n, 0.0f);
        std::fill_n (right, n, 0.0f);
    }
    else if (n > 0)
    {
        // Ramping the gains over the chunk keeps LFO volume and pan steps from clicking.
        const float stepLeft = (targetLeft - gainLeft) / (float) n;
        const float stepRight = (targetRight - gainRight) / (float) n;
        const float* tapL = delayLine.tapLeft.data();
        const float* tapR = delayLine.tapRight.data();

        for (int i = 0; i < n; ++i)
        {
            const float l = left[i] + tapL[i] + 1.6f * sendL[i];
            const float r = right[i] + tapR[i] + 1.6f * sendR[i];
            const float mid = (l + r) * 0.5f;
            const float side = (l - r) * 0.5f * width;

            gainLeft += stepLeft;
            gainRight += stepRight;
            left[i] = softClip ((mid + side) * gainLeft);
            right[i] = softClip ((mid - side) * gainRight);
        }
    }

    gainLeft = targetLeft;
    gainRight = targetRight;
}

} // namespace rk
