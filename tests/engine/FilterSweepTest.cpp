/*
 * Checks rk::FilterSweep against the magnitude of a second-order analogue prototype mapped by the
 * bilinear transform, and covers its DC response, bypass thresholds, sweep curve, smoothing, LFO
 * modulation and the decay of ringing. Every test builds its settings with fixedCutoff and calls
 * update once for each 32-sample chunk, passing sweep progress and the LFO value, then process on
 * that chunk in place. cutoff() and bypassed() report what the last update decided. The first
 * update after construction or reset() takes its target at once; later updates smooth toward it.
 */
#include "FilterSweep.h"

#include "Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int lowPass = 0, highPass = 1, bandPass = 2;

// Equal start and end make progress irrelevant, and zero depths in both LFO slots make the lfo
// argument irrelevant, so the cutoff stays at hz.
rk::Settings fixedCutoff (int type, float hz, float res)
{
    rk::Settings s;
    s.filterType = type;
    s.filterStart = hz;
    s.filterEnd = hz;
    s.filterRes = res;
    s.lfoDepth1 = 0.0f;
    s.lfoDepth2 = 0.0f;
    return s;
}

// Runs a sine through the filter in 32-sample chunks and returns its steady-state gain.
double sineGain (const rk::Settings& s, double hz)
{
    rk::FilterSweep filter;
    // Both spans are 48000 samples, a multiple of 32, so the chunk loop covers them exactly; one
    // second holds whole cycles of each integer frequency, which keeps the correlation sums below
    // free of leakage.
    const int settle = 48000, measure = 48000; // whole cycles for every frequency used here
    std::vector<float> left ((size_t) (settle + measure)), right (left.size());

    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) std::sin (2.0 * pi * hz * (double) i / fs);

    for (size_t pos = 0; pos < left.size(); pos += 32)
    {
        // update comes before each process call, the same order the engine is expected to use, so
        // each chunk is filtered with the coefficients of its own update.
        filter.update (s, 0.0f, 0.0f, fs);
        filter.process (left.data() + pos, right.data() + pos, 32);
    }

    // a and b correlate the output with sine and cosine at hz; for an output g·sin(ωi + φ) they
    // sum to about g·N/2 in quadrature, so 2·sqrt(a² + b²)/N recovers g whatever the phase shift.
    double a = 0.0, b = 0.0;

    for (int i = settle; i < settle + measure; ++i)
    {
        a += left[(size_t) i] * std::sin (2.0 * pi * hz * i / fs);
        b += left[(size_t) i] * std::cos (2.0 * pi * hz * i / fs);
    }

    return 2.0 * std::sqrt (a * a + b * b) / measure;
}

// The analogue prototype's magnitude at the frequency that the bilinear transform maps to hz.
double expectedGain (int type, double cutoff, double res, double hz)
{
    // k is 1/Q with Q = 0.55 + 7·res², so res 0 gives Q 0.55 and res 0.5 gives 0.55 + 1.75 = 2.3,
    // the values in the instantiation comments.
    const double k = 1.0 / (0.55 + 7.0 * res * res);
    // Prewarped frequency ratio: w is 1 exactly at the cutoff, so there the low-pass and high-pass
    // gains reduce to 1/k = Q and the band-pass gain to 1.4·Q.
    const double w = std::tan (pi * hz / fs) / std::tan (pi * cutoff / fs);
    const double denominator = std::sqrt ((1.0 - w * w) * (1.0 - w * w) + k * k * w * w);

    if (type == lowPass)
        return 1.0 / denominator;
    if (type == highPass)
        return w * w / denominator;
    // The band-pass prototype is scaled by 1.4, so at the cutoff with res 0 it expects 1.4 × 0.55
    // = 0.77.
    return 1.4 * w / denominator;
}

struct GainCase
{
    int type;
    float res;
    double hz;
};

class FilterResponse : public ::testing::TestWithParam<GainCase>
{
};

TEST_P (FilterResponse, MatchesTheSecondOrderPrototype)
{
    const auto c = GetParam();
    const double measured = sineGain (fixedCutoff (c.type, 1000.0f, c.res), c.hz);
    EXPECT_NEAR (measured, expectedGain (c.type, 1000.0, c.res, c.hz), 2e-3) << "type " << c.type << " res " << c.res << " at " << c.hz;
}

// Frequencies of 250 and 4000 Hz lie two octaves on either side of the 1000 Hz cutoff, testing
// both skirts of each type; res 1 gives Q = 7.55.
INSTANTIATE_TEST_SUITE_P (TypesAndFrequencies,
                          FilterResponse,
                          ::testing::Values (GainCase{ lowPass, 0.0f, 1000.0 }, // gain Q = 0.55 at the cutoff
                                             GainCase{ lowPass, 0.5f, 1000.0 }, // resonant peak, Q = 2.3
                                             GainCase{ lowPass, 0.25f, 250.0 },
                                             GainCase{ lowPass, 0.25f, 4000.0 },
                                             GainCase{ highPass, 0.0f, 1000.0 },
                                             GainCase{ highPass, 0.25f, 250.0 },
                                             GainCase{ highPass, 0.25f, 4000.0 },
                                             GainCase{ bandPass, 0.0f, 1000.0 },
                                             GainCase{ bandPass, 1.0f, 1000.0 },
                                             GainCase{ bandPass, 0.25f, 250.0 }));

// The three expected gains are Q = 0.55, Q = 2.3 at res 0.5, and 1.4 × 0.55, worked from the Q
// formula in expectedGain.
TEST (FilterSweep, GainAtCutoffIsTheQuality)
{
    EXPECT_NEAR (sineGain (fixedCutoff (lowPass, 1000.0f, 0.0f), 1000.0), 0.55, 2e-3);
    EXPECT_NEAR (sineGain (fixedCutoff (highPass, 1000.0f, 0.5f), 1000.0), 2.3, 5e-3);
    EXPECT_NEAR (sineGain (fixedCutoff (bandPass, 1000.0f, 0.0f), 1000.0), 1.4 * 0.55, 2e-3);
}

// Feeds a constant 1.0 at a 500 Hz cutoff for 1000 chunks, about two thirds of a second, and
// returns the last output sample as the settled DC gain.
float dcGain (int type)
{
    rk::FilterSweep filter;
    const auto s = fixedCutoff (type, 500.0f, 0.3f);
    std::vector<float> left (32), right (32);

    for (int chunk = 0; chunk < 1000; ++chunk)
    {
        // process works in place, so the constant input has to be written again before every
        // chunk.
        std::fill (left.begin(), left.end(), 1.0f);
        std::fill (right.begin(), right.end(), 1.0f);
        filter.update (s, 0.0f, 0.0f, fs);
        filter.process (left.data(), right.data(), 32);
    }

    return left.back();
}

TEST (FilterSweep, LowPassPassesDirectCurrentAndTheOthersBlockIt)
{
    EXPECT_NEAR (dcGain (lowPass), 1.0f, 1e-4);
    EXPECT_NEAR (dcGain (highPass), 0.0f, 1e-4);
    EXPECT_NEAR (dcGain (bandPass), 0.0f, 1e-4);
}

struct BypassCase
{
    int type;
    float hz;
    bool bypassed;
};

class FilterBypass : public ::testing::TestWithParam<BypassCase>
{
};

// Bypass must leave the samples bit-identical, which is why the buffers are compared with ==; a
// nearly flat response is not enough.
TEST_P (FilterBypass, LeavesTheSignalUntouchedOnlyPastItsThreshold)
{
    const auto c = GetParam();
    rk::FilterSweep filter;
    std::vector<float> left (32), right (32);

    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) std::sin (0.7 * (double) i) * 0.5f;

    // Copy taken before process overwrites the buffer.
    const auto input = left;
    filter.update (fixedCutoff (c.type, c.hz, 0.25f), 0.0f, 0.0f, fs);
    filter.process (left.data(), right.data(), 32);

    EXPECT_EQ (filter.bypassed(), c.bypassed);
    EXPECT_EQ (left == input, c.bypassed);
    EXPECT_EQ (right == input, c.bypassed);
}

// The low-pass switch point lies between 18990 and 19010 Hz and the high-pass one between 20.9 and
// 21.2 Hz; band-pass never bypasses, even at either end of the range.
INSTANTIATE_TEST_SUITE_P (Thresholds,
                          FilterBypass,
                          ::testing::Values (BypassCase{ lowPass, 20000.0f, true },
                                             BypassCase{ lowPass, 19010.0f, true },
                                             BypassCase{ lowPass, 18990.0f, false },
                                             BypassCase{ highPass, 20.0f, true },
                                             BypassCase{ highPass, 20.9f, true },
                                             BypassCase{ highPass, 21.2f, false },
                                             BypassCase{ bandPass, 20000.0f, false },
                                             BypassCase{ bandPass, 20.0f, false }));

// Progress climbs from 0 to 1 over 100 chunks and then holds at 1 for 30 more; once bypass
// switches on it must not switch off again, and it may only begin near the end of the sweep.
TEST (FilterSweep, LowPassSweepToTheTopEndsUnfiltered)
{
    rk::FilterSweep filter;
    auto s = fixedCutoff (lowPass, 1000.0f, 0.25f);
    s.filterEnd = 20000.0f;
    s.filterCurve = 0.5f;
    int firstBypassed = -1;

    for (int chunk = 0; chunk < 130; ++chunk) // the roll's end, then its held end value
    {
        filter.update (s, std::min ((float) chunk / 100.0f, 1.0f), 0.0f, fs);

        if (filter.bypassed() && firstBypassed < 0)
            firstBypassed = chunk;
        if (firstBypassed >= 0)
        {
            EXPECT_TRUE (filter.bypassed()) << "chunk " << chunk;
        }
    }

    EXPECT_GT (firstBypassed, 95);
    EXPECT_GT (filter.cutoff(), 19000.0f);
}

struct SweepCase
{
    float curve;
    float progress;
    double hz;
};

class FilterSweepCurve : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (FilterSweepCurve, MovesExponentiallyAlongTheCurve)
{
    const auto c = GetParam();
    rk::FilterSweep filter;
    auto s = fixedCutoff (lowPass, 100.0f, 0.0f);
    s.filterEnd = 6400.0f; // six octaves
    s.filterCurve = c.curve;

    filter.update (s, c.progress, 0.0f, fs); // the first update takes the target at once
    EXPECT_NEAR (filter.cutoff(), c.hz, c.hz * 1e-5);
}

// Progress 1.5 and curve 2 must give the same results as 1.0, so both inputs are limited before
// use.
INSTANTIATE_TEST_SUITE_P (Curves,
                          FilterSweepCurve,
                          ::testing::Values (SweepCase{ 0.5f, 0.0f, 100.0 },
                                             SweepCase{ 0.5f, 1.0f, 6400.0 },
                                             SweepCase{ 0.5f, 0.5f, 800.0 },        // linear in octaves
                                             SweepCase{ 1.0f, 0.5f, 129.683955 },   // power 4: 0.375 octaves
                                             SweepCase{ 0.0f, 0.5f, 3302.252407 },  // power 1/4: 5.045 octaves
                                             SweepCase{ 0.5f, 1.5f, 6400.0 },       // progress limited to 1
                                             SweepCase{ 2.0f, 0.5f, 129.683955 })); // curve limited to 1

// With equal ends the cutoff must not move at any progress, whatever the curve.
TEST (FilterSweep, EqualEndsHoldTheCutoff)
{
    rk::FilterSweep filter;
    const auto s = fixedCutoff (highPass, 440.0f, 0.5f);

    for (int chunk = 0; chunk <= 50; ++chunk)
    {
        filter.update (s, (float) chunk / 50.0f, 0.0f, fs);
        EXPECT_NEAR (filter.cutoff(), 440.0f, 1e-3f);
    }
}

// 1 Hz is raised to 20 Hz and 90000 Hz is lowered to 20000 Hz.
TEST (FilterSweep, EndsAreLimitedToTheAudibleRange)
{
    rk::FilterSweep low, high;
    low.update (fixedCutoff (highPass, 1.0f, 0.0f), 0.0f, 0.0f, fs);
    high.update (fixedCutoff (bandPass, 90000.0f, 0.0f), 0.0f, 0.0f, fs);
    EXPECT_NEAR (low.cutoff(), 20.0f, 1e-4f);
    EXPECT_NEAR (high.cutoff(), 20000.0f, 0.1f);
}

// After 100 chunks at progress 1 the smoothing has reached the 6400 Hz end.
TEST (FilterSweep, NewRollReachesItsStartThroughTheSmoothing)
{
    rk::FilterSweep filter;
    auto s = fixedCutoff (bandPass, 100.0f, 0.0f);
    s.filterEnd = 6400.0f;
    s.filterCurve = 0.5f;

    for (int chunk = 0; chunk < 100; ++chunk)
        filter.update (s, 1.0f, 0.0f, fs); // the last roll ended at its end cutoff

    ASSERT_NEAR (filter.cutoff(), 6400.0f, 0.1f);

    // The next roll starts at progress 0: each chunk closes 30% of the distance in octaves.
    double octavesLeft = 6.0;

    for (int chunk = 0; chunk < 5; ++chunk)
    {
        filter.update (s, 0.0f, 0.0f, fs);
        // The remaining distance shrinks to 70% each chunk: 4.2, 2.94, 2.058, 1.4406 and about
        // 1.0084 octaves above 100 Hz.
        octavesLeft *= 0.7;
        EXPECT_NEAR (std::log2 (filter.cutoff() / 100.0), octavesLeft, 1e-4) << "chunk " << chunk;
    }
}

// reset() puts cutoff() back to 0, so the next update again takes its target at once: 200 Hz
// instead of gliding down from 5000.
TEST (FilterSweep, ResetForgetsTheSmoothing)
{
    rk::FilterSweep filter;
    filter.update (fixedCutoff (bandPass, 5000.0f, 0.0f), 0.0f, 0.0f, fs);
    filter.reset();
    EXPECT_EQ (filter.cutoff(), 0.0f);
    filter.update (fixedCutoff (bandPass, 200.0f, 0.0f), 0.0f, 0.0f, fs);
    EXPECT_NEAR (filter.cutoff(), 200.0f, 1e-3f);
}

struct LfoCase
{
    int dest1, dest2;
    float depth1, depth2, lfo;
    double hz;
};

class FilterLfo : public ::testing::TestWithParam<LfoCase>
{
};

// One slot at depth 1 with an LFO value of 1 moves the cutoff three octaves; depths of slots aimed
// at the filter add, and the result is limited to 20 to 20000 Hz.
TEST_P (FilterLfo, MovesTheCutoffInOctaves)
{
    const auto c = GetParam();
    rk::FilterSweep filter;
    auto s = fixedCutoff (bandPass, 1000.0f, 0.0f);
    s.lfoDest1 = c.dest1;
    s.lfoDest2 = c.dest2;
    s.lfoDepth1 = c.depth1;
    s.lfoDepth2 = c.depth2;

    filter.update (s, 0.0f, c.lfo, fs);
    EXPECT_NEAR (filter.cutoff(), c.hz, c.hz * 1e-5);
}

// Worked from 1000 Hz: 0.5 + 0.5 depth gives 2^3 = 8000 or 2^-3 = 125; depth 1 at value 0.5 gives
// 2^1.5 ≈ 2828.43; two full slots give 2^6 = 64000 and 2^-6 ≈ 15.6, limited to 20000 and 20.
INSTANTIATE_TEST_SUITE_P (Depths,
                          FilterLfo,
                          ::testing::Values (LfoCase{ rk::lfoFilter, rk::lfoFilter, 0.5f, 0.5f, 1.0f, 8000.0 }, // both slots: 3 octaves
                                             LfoCase{ rk::lfoFilter, rk::lfoFilter, 0.5f, 0.5f, -1.0f, 125.0 },
                                             LfoCase{ rk::lfoFilter, rk::lfoOff, 1.0f, 0.0f, 1.0f, 8000.0 },
                                             LfoCase{ rk::lfoOff, rk::lfoFilter, 0.0f, 1.0f, 0.5f, 2828.42712 },
                                             LfoCase{ rk::lfoPan, rk::lfoDrive, 1.0f, 1.0f, 1.0f, 1000.0 },      // other targets
                                             LfoCase{ rk::lfoFilter, rk::lfoFilter, 1.0f, 1.0f, 1.0f, 20000.0 }, // limited
                                             LfoCase{ rk::lfoFilter, rk::lfoFilter, 1.0f, 1.0f, -1.0f, 20.0 }));

// Sends one impulse through each type at 60 Hz with full resonance; within 20 s of chunks (30000)
// a whole 32-sample chunk must come out as exactly 0.0f, not just small.
TEST (FilterSweep, RingingDiesOutToExactSilence)
{
    for (int type : { lowPass, highPass, bandPass })
    {
        rk::FilterSweep filter;
        const auto s = fixedCutoff (type, 60.0f, 1.0f); // slow, highly resonant ringing
        std::vector<float> left (32, 0.0f), right (32, 0.0f);
        left[0] = right[0] = 1.0f;
        bool silent = false;

        for (int chunk = 0; chunk < 48000 * 20 / 32 && !silent; ++chunk)
        {
            filter.update (s, 0.0f, 0.0f, fs);
            filter.process (left.data(), right.data(), 32);
            silent = std::all_of (left.begin(), left.end(), [] (float x)
                                  {
                                      return x == 0.0f;
                                  });
            // Clearing after each chunk makes every later chunk's input silent, so only the
            // filter's own ringing remains.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
        }

        EXPECT_TRUE (silent) << "type " << type;
    }
}

} // namespace
