/*
 * Computes the engine's one low-frequency oscillator once per chunk and sums the modulation depth
 * each target receives. advance() samples the chosen shape at the current phase, then moves the
 * phase by rate times rise times the chunk's duration. Each wrap past 1 draws a new
 * sample-and-hold level from a xorshift state that reset() leaves alone.
 */
#include "Lfo.h"

#include <algorithm>
#include <cmath>

namespace rk
{

const std::array<double, 11> lfoRateQuarters{ 16.0, 8.0, 4.0, 2.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Shapes 1 to 5 are triangle, rising ramp, falling ramp, square and held level; any other
    // value gives a sine.
    double shapeValue (int shape, double phase, float hold) noexcept
    {
        switch (shape)
        {
            case 1:
                return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            case 2:
                return 2.0 * phase - 1.0;
            case 3:
                return 1.0 - 2.0 * phase;
            case 4:
                return phase < 0.5 ? 1.0 : -1.0;
            case 5:
                return hold;
            default:
                return std::sin (twoPi * phase);
        }
    }

    // xorshift32: cheap, allocation-free and the same sequence on every platform.
    uint32_t nextHold (uint32_t x) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
} // namespace

float lfoDepth (const Settings& s, int target) noexcept
{
    float depth = 0.0f;

    // Out-of-range destinations are clamped, so they act as off or as drive.
    if (std::clamp (s.lfoDest1, (int32_t) lfoOff, (int32_t) lfoDrive) == target)
        depth += s.lfoDepth1;

    if (std::clamp (s.lfoDest2, (int32_t) lfoOff, (int32_t) lfoDrive) == target)
        depth += s.lfoDepth2;

    return depth;
}

float Lfo::advance (const Settings& s, double bpm, float progress, int n, double sampleRate) noexcept
{
    // Synced example: 120 bpm with a one-quarter cycle gives 2 Hz.
    const double rate = s.lfoSync ? (std::clamp (bpm, 20.0, 400.0) / 60.0) / lfoRateQuarters[(size_t) std::clamp (s.lfoRate, 0, 10)]
                                  : (double) s.lfoHz;
    // The rate rises over the roll: lfoRise 1 at progress 1 gives 2^2, four times faster.
    const double rise = std::exp2 (2.0 * (double) s.lfoRise * (double) progress);

    lfoValue = (float) shapeValue (s.lfoShape, lfoPhase, holdValue);

    // A nonsensical rate (negative, NaN) freezes the phase rather than poisoning it.
    const double step = sampleRate > 0.0 ? rate * rise * (double) n / sampleRate : 0.0;

    if (step > 0.0 && std::isfinite (step))
        lfoPhase += step;

    if (lfoPhase >= 1.0)
    {
        lfoPhase -= std::floor (lfoPhase);
        holdGenerator = nextHold (holdGenerator);
        // Reading the state as signed and scaling by 2^-31 gives a level in [-1, 1).
        holdValue = (float) ((double) (int32_t) holdGenerator * (1.0 / 2147483648.0));
    }

    return lfoValue;
}

void Lfo::restart() noexcept
{
    lfoPhase = 0.0;
}

void Lfo::reset() noexcept
{
    lfoPhase = 0.0;
    lfoValue = 0.0f;
}

} // namespace rk
