/*
 * Tests rk::EffectsChain, which processes a stereo block in place given Settings, tempo, a
 * progress value and an LFO value. It applies a filter, drive, crush, delay, reverb, stereo width
 * and an output stage of volume, LFO volume and pan with a final soft clip. transparent turns
 * every effect off so each test enables only what it checks. run feeds whole signals in chunks of
 * a chosen size. Results are checked bit for bit where nothing should change, against formulas
 * where the chain quantises or scales, and for bounded finite output under any settings.
 */
#include "EffectsChain.h"

#include "Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double fs = 48000.0;

// Every effect out of the way: the chain then only applies the output stage at unity gain.
rk::Settings transparent()
{
    rk::Settings s;
    s.filterType = 0;
    s.filterStart = 20000.0f;
    s.filterEnd = 20000.0f;
    s.drive = 0.0f;
    s.crush = 0.0f;
    s.delayMix = 0.0f;
    s.delayFeedback = 0.0f;
    s.reverbMix = 0.0f;
    s.fxRise = 0.0f;
    // Width 1 keeps the side signal unscaled and 0 dB is unity gain, as the Width and OutputGain
    // cases confirm.
    s.width = 1.0f;
    s.volume = 0.0f;
    s.lfoDest1 = rk::lfoOff;
    s.lfoDest2 = rk::lfoOff;
    s.lfoDepth1 = 0.0f;
    s.lfoDepth2 = 0.0f;
    return s;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the chain over whole signals in chunks of `chunk` samples.
void run (rk::EffectsChain& chain, Stereo& io, const rk::Settings& s, float progress = 0.0f, float lfo = 0.0f, int chunk = 32, double bpm = 120.0)
{
    for (size_t pos = 0; pos < io.left.size(); pos += (size_t) chunk)
    {
        // The last chunk may be shorter, so n takes the remainder; odd sizes such as 7 or 17 put
        // block edges at uneven places.
        const int n = (int) std::min ((size_t) chunk, io.left.size() - pos);
        chain.process (io.left.data() + pos, io.right.data() + pos, n, s, bpm, progress, lfo);
    }
}

// One sample at index 0, by default 0.5 on both sides, followed by zeros.
Stereo impulse (size_t length, float left = 0.5f, float right = 0.5f)
{
    Stereo io{ std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) };
    io.left[0] = left;
    io.right[0] = right;
    return io;
}

// Seeded, so every run yields the same noise; both channels get the same sample, which makes the
// side signal zero.
Stereo monoNoise (size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    Stereo io{ std::vector<float> (length), std::vector<float> (length) };

    for (size_t i = 0; i < length; ++i)
        io.left[i] = io.right[i] = value (random);

    return io;
}

// Prepares at 48000 Hz; run may still use chunks larger than blockSize, as
// LargerBlocksThanPreparedAreStillProcessed checks.
rk::EffectsChain& prepared (rk::EffectsChain& chain, int blockSize = 32)
{
    chain.prepare (fs, blockSize);
    return chain;
}

// Sum of squares over [from, to), with to cut at the vector's end.
double energy (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < std::min (to, v.size()); ++i)
        sum += (double) v[i] * v[i];

    return sum;
}

TEST (EffectsChain, TransparentSettingsPassTheSignalBitForBit)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto io = monoNoise (4800, 0.7f, 1);
    const auto input = io.left;

    // Progress 0.3 and chunks of 17 must change nothing while every effect is off and the gain is
    // unity.
    run (chain, io, transparent(), 0.3f, 0.0f, 17);
    EXPECT_EQ (io.left, input);
    EXPECT_EQ (io.right, input);
}

struct PassCase
{
    const char* name;
    float drive, crush, driveDepth, lfo;
    // true when the output must equal the input exactly.
    bool untouched;
};

class DriveAndCrushThreshold : public ::testing::TestWithParam<PassCase>
{
};

TEST_P (DriveAndCrushThreshold, PassBitForBitOnlyWhenOff)
{
    const auto c = GetParam();
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.drive = c.drive;
    s.crush = c.crush;
    // LFO slot 2 drives the drive amount at depth driveDepth, with the LFO value c.lfo held for
    // the whole run.
    s.lfoDest2 = rk::lfoDrive;
    s.lfoDepth2 = c.driveDepth;

    auto io = monoNoise (3200, 0.6f, 2);
    const auto input = io.left;
    run (chain, io, s, 0.0f, c.lfo);

    EXPECT_EQ (io.left == input, c.untouched) << c.name;
}

// 0.0009 of drive or crush is treated as off and 0.01 as on. With depth 1, an LFO at -1 adds
// nothing to drive, while one at +1 turns it on.
INSTANTIATE_TEST_SUITE_P (Levels,
                          DriveAndCrushThreshold,
                          ::testing::Values (PassCase{ "both off", 0.0f, 0.0f, 0.0f, 0.0f, true },
                                             PassCase{ "drive below threshold", 0.0009f, 0.0f, 0.0f, 0.0f, true },
                                             PassCase{ "crush below threshold", 0.0f, 0.0009f, 0.0f, 0.0f, true },
                                             PassCase{ "drive LFO at its rest", 0.0f, 0.0f, 1.0f, -1.0f, true },
                                             PassCase{ "drive on", 0.01f, 0.0f, 0.0f, 0.0f, false },
                                             PassCase{ "crush on", 0.0f, 0.01f, 0.0f, 0.0f, false },
                                             PassCase{ "drive LFO up", 0.0f, 0.0f, 1.0f, 1.0f, false }));

TEST (EffectsChain, DriveSaturatesWithMakeUp)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.drive = 1.0f; // tanh(9x) * 2.2 / 9
    // -20 dB is a gain of 0.1, which keeps every output under the soft clip's 0.7 knee so the tanh
    // formula can be checked directly.
    s.volume = -20.0f;

    Stereo io{ std::vector<float> (32 * 4, 0.0f), std::vector<float> (32 * 4, 0.0f) };
    for (size_t i = 0; i < io.left.size(); ++i)
        io.left[i] = io.right[i] = i % 2 == 0 ? 10.0f : 0.05f;

    run (chain, io, s);

    const double gain = std::pow (10.0, -1.0);
    EXPECT_NEAR (io.left.back(), std::tanh (0.45) * 2.2 / 9.0 * gain, 1e-6);
    EXPECT_NEAR (io.left[io.left.size() - 2], 2.2 / 9.0 * gain, 1e-6);
}

struct CrushCase
{
    // Expected steps per unit, the hold length the output is checked against, and the wet share.
    float crush;
    float levels;
    int run;
    float mix;
};

class Crush : public ::testing::TestWithParam<CrushCase>
{
};

TEST_P (Crush, QuantisesAndHoldsAcrossChunks)
{
    const auto c = GetParam();
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.crush = c.crush;

    Stereo io{ std::vector<float> (640), std::vector<float> (640) };
    for (size_t i = 0; i < io.left.size(); ++i)
        io.left[i] = io.right[i] = -0.6f + 0.0019f * (float) i;

    const auto input = io.left;
    run (chain, io, s, 0.0f, 0.0f, 7); // chunks that do not line up with the hold

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float x = input[i];
        // The input at the start of the current hold run, rounded to 1/levels, is blended with the
        // dry sample by mix. With crush 1, sample 20 holds sample 16, -0.5696; times 16 that is
        // -9.11, which rounds to -9, giving -0.5625.
        const float held = std::round (input[i - i % (size_t) c.run] * c.levels) / c.levels;
        EXPECT_NEAR (io.left[i], x + (held - x) * c.mix, 1e-6) << "sample " << i;
        EXPECT_EQ (io.left[i], io.right[i]);
    }
}

// The three level counts match 2^(15 - 11 * crush): 16 at 1, 2^9.5 at 0.5 and 2^12.8 at 0.2. The
// last row holds each sample for only one, so rounding and the 80% mix are all that act.
INSTANTIATE_TEST_SUITE_P (Amounts,
                          Crush,
                          ::testing::Values (CrushCase{ 1.0f, 16.0f, 16, 1.0f },        // 16 levels, a new value every 16 samples
                                             CrushCase{ 0.5f, 724.077344f, 4, 1.0f },   // 2^9.5 levels, hold 3
                                             CrushCase{ 0.2f, 7131.55022f, 1, 0.8f })); // no hold, 80% wet

TEST (EffectsChain, FullCrushOutputsSixteenLevelsPerUnit)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.crush = 1.0f;
    // Noise up to 0.69 stays below the soft clip's 0.7 knee, so the quantised values reach the
    // output unchanged.
    auto io = monoNoise (4800, 0.69f, 3);

    run (chain, io, s);

    for (float y : io.left)
        EXPECT_NEAR (y * 16.0f, std::round (y * 16.0f), 1e-5f);
}

TEST (EffectsChain, FilterFollowsProgressAndLfo)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.filterType = 2;
    s.filterStart = 100.0f;
    s.filterEnd = 6400.0f;
    // Halfway along the sweep the cutoff is the geometric mean of 100 and 6400, which is 800 Hz.
    s.filterCurve = 0.5f;
    s.lfoDest1 = rk::lfoFilter;
    s.lfoDest2 = rk::lfoFilter;
    s.lfoDepth1 = 0.5f;
    // Two slots both aimed at the filter, each at depth 0.5, together account for the three
    // octaves at LFO +1: 800 * 8 = 6400.
    s.lfoDepth2 = 0.5f;
    Stereo io{ std::vector<float> (32), std::vector<float> (32) };

    run (chain, io, s, 0.5f, 1.0f); // halfway is 800 Hz, the LFO adds 3 octaves
    EXPECT_NEAR (chain.filter().cutoff(), 6400.0f, 0.1f);
}

TEST (EffectsChain, DelayTimeIsLimitedToTheLine)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.delayTime = 6; // 1/4D
    Stereo io{ std::vector<float> (32), std::vector<float> (32) };

    run (chain, io, s, 0.0f, 0.0f, 32, 20.0); // 4.5 s asked for
    // The 4.5 s asked for is cut to the line length minus 4, that is 192000 samples.
    EXPECT_EQ (chain.delay().delaySamples(), (double) (chain.delay().lineLength() - 4));
    EXPECT_EQ (chain.delay().lineLength(), 192004);
}

TEST (EffectsChain, PingPongEchoesAlternateSides)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.delayTime = 3; // 1/8 at 120: 12000 samples
    s.delayMix = 0.5f;
    s.delayFeedback = 0.7f;
    s.pingPong = true;

    // Five echo spacings long, with an impulse of 0.4 on both sides.
    auto io = impulse (12000 * 5, 0.4f, 0.4f);
    run (chain, io, s);

    EXPECT_EQ (energy (io.right, 1, 12000), 0.0); // after the dry hit, silence until the first echo

    for (int echo = 1; echo <= 4; ++echo)
    {
        const size_t at = (size_t) (12000 * echo);
        const bool onLeft = echo % 2 == 1;
        EXPECT_EQ (energy (io.left, at - 10, at + 2000) > 1e-6, onLeft) << "echo " << echo;
        EXPECT_EQ (energy (io.right, at - 10, at + 2000) > 1e-6, !onLeft) << "echo " << echo;
        // The quiet side must be essentially silent, not merely quieter.
        EXPECT_LT (energy (onLeft ? io.right : io.left, at - 10, at + 2000), 1e-30) << "echo " << echo;
    }

    // The first echo is the mono input, the average of two 0.4 samples, times the delay mix of
    // 0.5.
    EXPECT_FLOAT_EQ (io.left[12000], 0.4f * 0.5f);
}

TEST (EffectsChain, PlainDelayEchoesOnBothSides)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.delayTime = 3;
    s.delayMix = 0.5f;
    s.pingPong = false;

    auto io = impulse (12100, 0.4f, -0.2f);
    run (chain, io, s);

    // Without ping-pong each side echoes its own input at the mix: 0.4 * 0.5 and -0.2 * 0.5.
    EXPECT_FLOAT_EQ (io.left[12000], 0.2f);
    EXPECT_FLOAT_EQ (io.right[12000], -0.1f);
}

// Two settings that must sound the same: the rise and the LFO only move the mixes.
struct MixCase
{
    const char* name;
    rk::Settings a;
    // progressA and lfoA drive case a. Case b always runs at progress 0 and LFO -1, where neither
    // the rise nor the LFO changes anything.
    float progressA, lfoA;
    rk::Settings b;
};

// Delay time 1 with 0.5 feedback gives an echo inside the 24000-sample run, and -12 dB keeps the
// sum under the soft clip, so only the mixes decide the output.
rk::Settings withMixes (float delayMix, float reverbMix, float fxRise, int dest = rk::lfoOff, float depth = 0.0f)
{
    auto s = transparent();
    s.delayTime = 1;
    s.delayFeedback = 0.5f;
    s.delayMix = delayMix;
    s.reverbMix = reverbMix;
    s.fxRise = fxRise;
    s.lfoDest1 = dest;
    s.lfoDepth1 = depth;
    s.volume = -12.0f;
    return s;
}

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo (const MixCase& c, std::ostream* os)
{
    *os << c.name;
}

class EffectiveMix : public ::testing::TestWithParam<MixCase>
{
};

TEST_P (EffectiveMix, EqualsThePlainSetting)
{
    const auto& c = GetParam();
    rk::EffectsChain chainA, chainB;
    prepared (chainA);
    prepared (chainB);
    auto ioA = impulse (24000), ioB = impulse (24000);

    run (chainA, ioA, c.a, c.progressA, c.lfoA);
    run (chainB, ioB, c.b, 0.0f, -1.0f);

    double difference = 0.0;

    for (size_t i = 0; i < ioA.left.size(); ++i)
        difference = std::max ({ difference, (double) std::abs (ioA.left[i] - ioB.left[i]), (double) std::abs (ioA.right[i] - ioB.right[i]) });

    EXPECT_LT (difference, 1e-5) << c.name;
    EXPECT_GT (energy (ioA.left, 1, ioA.left.size()), 1e-6) << c.name; // something was mixed in
}

// The rows fit this: with rise r and progress p, the delay mix is multiplied by 1 + 1.5 r p and
// capped at 1. The reverb mix moves 0.7 r p of the way to 1. Half rise halfway thus gives 0.2 *
// 1.375 = 0.275. An LFO value u at depth D adds 0.6 D (u + 1) / 2, so +1 at depth 0.5 and 0 at
// depth 1 both add 0.3.
INSTANTIATE_TEST_SUITE_P (
    RiseAndLfo,
    EffectiveMix,
    ::testing::Values (MixCase{ "rise at the end: delay x2.5, reverb 70% up", withMixes (0.2f, 0.0f, 1.0f), 1.0f, -1.0f, withMixes (0.5f, 0.7f, 0.0f) },
                       MixCase{ "rise at the end: reverb 70% of the way to 1", withMixes (0.0f, 0.5f, 1.0f), 1.0f, -1.0f, withMixes (0.0f, 0.85f, 0.0f) },
                       MixCase{ "half rise halfway", withMixes (0.2f, 0.2f, 0.5f), 0.5f, -1.0f, withMixes (0.275f, 0.2f + 0.7f * 0.25f * 0.8f, 0.0f) },
                       MixCase{ "rise at the start does nothing", withMixes (0.2f, 0.3f, 1.0f), 0.0f, -1.0f, withMixes (0.2f, 0.3f, 0.0f) },
                       MixCase{ "delay mix limited to 1", withMixes (0.6f, 0.0f, 1.0f), 1.0f, -1.0f, withMixes (1.0f, 0.7f, 0.0f) },
                       MixCase{ "delay LFO adds 0.6 u D", withMixes (0.1f, 0.0f, 0.0f, rk::lfoDelay, 0.5f), 0.0f, 1.0f, withMixes (0.4f, 0.0f, 0.0f) },
                       MixCase{ "delay LFO halfway", withMixes (0.1f, 0.0f, 0.0f, rk::lfoDelay, 1.0f), 0.0f, 0.0f, withMixes (0.4f, 0.0f, 0.0f) },
                       MixCase{ "reverb LFO adds 0.6 u D", withMixes (0.0f, 0.2f, 0.0f, rk::lfoReverb, 0.5f), 0.0f, 1.0f, withMixes (0.0f, 0.5f, 0.0f) },
                       MixCase{ "LFO at -1 rests at the setting", withMixes (0.3f, 0.3f, 0.0f, rk::lfoDelay, 1.0f), 0.0f, -1.0f, withMixes (0.3f, 0.3f, 0.0f) }));

TEST (EffectsChain, ReverbMixFollowsTheSetting)
{
    // No reverb mix: nothing reaches the reverb; more mix: a louder tail.
    double tails[3]{};
    const float mixes[3]{ 0.0f, 0.3f, 0.9f };

    for (int m = 0; m < 3; ++m)
    {
        rk::EffectsChain chain;
        prepared (chain);
        auto s = transparent();
        s.reverbMix = mixes[m];
        auto io = impulse (48000);
        run (chain, io, s);
        // The tail is measured from 2400 samples, 50 ms, on, so the dry impulse is left out.
        tails[m] = energy (io.left, 2400, 48000) + energy (io.right, 2400, 48000);
    }

    EXPECT_EQ (tails[0], 0.0);
    EXPECT_GT (tails[1], 0.0);
    // At three times the mix the tail must carry more than four times the energy.
    EXPECT_GT (tails[2], tails[1] * 4.0);
}

TEST (EffectsChain, TailsRingAfterTheInputStops)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.delayMix = 0.5f;
    s.delayFeedback = 0.6f;
    s.delayTime = 3;
    s.reverbMix = 0.4f;
    s.reverbSize = 1.0f;

    auto io = impulse (48000 * 2, 0.7f, 0.7f);
    run (chain, io, s);

    // The 12000-sample echoes and the largest reverb keep sound in the second second on both
    // sides.
    EXPECT_GT (energy (io.left, 48000, 72000), 1e-6);
    EXPECT_GT (energy (io.right, 72000, 96000), 1e-8);
}

TEST (EffectsChain, ResetSilencesTailsButKeepsTheOutputGains)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.delayMix = 0.8f;
    s.delayFeedback = 0.8f;
    s.reverbMix = 0.8f;
    s.volume = -6.0f;
    s.crush = 0.9f;
    s.filterType = 2;
    s.filterStart = 800.0f;
    s.filterEnd = 800.0f;

    auto io = monoNoise (4800, 0.5f, 4);
    run (chain, io, s);
    // outputGainLeft is the smoothed gain reached so far, near 0.501 at -6 dB.
    const float gainLeft = chain.outputGainLeft();
    chain.reset();

    EXPECT_EQ (chain.outputGainLeft(), gainLeft);
    // reset clears the filter's cutoff to 0 and leaves the delay without a time, while the output
    // gains stay as they were.
    EXPECT_EQ (chain.filter().cutoff(), 0.0f);
    EXPECT_LT (chain.delay().delaySamples(), 0.0);

    Stereo silence{ std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
    run (chain, silence, s);
    // A full second of silence must come out as exact zeros, so no delay, reverb, filter or crush
    // state survives the reset.
    EXPECT_EQ (energy (silence.left, 0, 48000) + energy (silence.right, 0, 48000), 0.0);
}

// Sound after a reset meets empty delay lines and reverb: it comes out as from a chain that never
// heard anything (one that has only settled on silence, so both start from the same smoothed values).
TEST (EffectsChain, SoundAfterResetEqualsSoundThroughAnUntouchedChain)
{
    auto s = transparent();
    s.delayMix = 0.8f;
    s.delayFeedback = 0.8f;
    s.reverbMix = 0.8f;
    s.filterType = 2;
    s.filterStart = 800.0f;
    s.filterEnd = 800.0f;

    rk::EffectsChain used, untouched;
    prepared (used);
    prepared (untouched);
    // Five seconds of noise fill the four-second delay line completely, so any uncleared sample
    // would be read back.
    auto noise = monoNoise (48000 * 5, 0.5f, 4); // more than the whole delay line
    run (used, noise, s);
    used.reset();
    Stereo silence{ std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
    // A second of silence lets the untouched chain's smoothed values settle the way the used
    // chain's have.
    run (untouched, silence, s);

    auto afterReset = monoNoise (48000, 0.5f, 9);
    auto reference = afterReset;
    run (used, afterReset, s);
    run (untouched, reference, s);
    EXPECT_EQ (afterReset.left, reference.left);
    EXPECT_EQ (afterReset.right, reference.right);
}

struct WidthCase
{
    float width;
    // The factor applied to the side (L - R) / 2, while the mid (L + R) / 2 is kept.
    float sideScale;
};

class Width : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (Width, ScalesTheSideSignal)
{
    const auto c = GetParam();
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.width = c.width;

    // An amplitude of 0.15 keeps mid plus twice the side at most 0.45, under the soft clip's 0.7
    // knee.
    auto io = monoNoise (3200, 0.15f, 5);
    auto other = monoNoise (3200, 0.15f, 6);
    // A second seed gives the right channel independent noise, so there is a side signal to scale.
    io.right = other.right;
    const auto input = io;
    run (chain, io, s);

    for (size_t i = 0; i < input.left.size(); ++i)
    {
        const float mid = (input.left[i] + input.right[i]) * 0.5f;
        const float side = (input.left[i] - input.right[i]) * 0.5f;
        EXPECT_NEAR (io.left[i], mid + side * c.sideScale, 1e-6);
        EXPECT_NEAR (io.right[i], mid - side * c.sideScale, 1e-6);

        if (c.width <= 0.0f)
        {
            EXPECT_EQ (io.left[i], io.right[i]);
        }
    }
}

// Width is limited to 0..2; at 0 both sides equal the mid.
INSTANTIATE_TEST_SUITE_P (Widths,
                          Width,
                          ::testing::Values (WidthCase{ 0.0f, 0.0f }, // mono
                                             WidthCase{ 1.0f, 1.0f },
                                             WidthCase{ 2.0f, 2.0f },
                                             WidthCase{ 0.5f, 0.5f },
                                             WidthCase{ 3.0f, 2.0f }, // limited to 2
                                             WidthCase{ -1.0f, 0.0f }));

struct GainCase
{
    const char* name;
    float volume;
    int dest;
    float depth, lfo;
    float left, right;
};

class OutputGain : public ::testing::TestWithParam<GainCase>
{
};

// Pan, at u * depth limited to ±1, uses a constant-power law scaled by sqrt 2. Halfway right is an
// angle of 3pi/8, giving sqrt2 * cos = 0.541196 on the left and sqrt2 * sin = 1.306563 on the
// right.
TEST_P (OutputGain, CombinesVolumeLfoVolumeAndPan)
{
    const auto c = GetParam();
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.volume = c.volume;
    s.lfoDest2 = c.dest;
    s.lfoDepth2 = c.depth;

    // Eight chunks, so the gains have reached their targets before the last sample is read.
    Stereo io{ std::vector<float> (256, 0.25f), std::vector<float> (256, 0.25f) };
    run (chain, io, s, 0.0f, c.lfo);

    EXPECT_NEAR (chain.outputGainLeft(), c.left, 1e-6) << c.name;
    EXPECT_NEAR (chain.outputGainRight(), c.right, 1e-6) << c.name;
    EXPECT_NEAR (io.left.back(), 0.25f * c.left, 1e-6) << c.name;
    EXPECT_NEAR (io.right.back(), 0.25f * c.right, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Targets,
    OutputGain,
    ::testing::Values (GainCase{ "unity", 0.0f, rk::lfoOff, 0.0f, 0.0f, 1.0f, 1.0f },
                       GainCase{ "-6 dB", -6.0f, rk::lfoOff, 0.0f, 0.0f, 0.501187f, 0.501187f },
                       GainCase{ "+6 dB", 6.0f, rk::lfoOff, 0.0f, 0.0f, 1.995262f, 1.995262f },
                       GainCase{ "-59.9 dB is silence", -59.9f, rk::lfoOff, 0.0f, 0.0f, 0.0f, 0.0f },
                       GainCase{ "volume LFO at +1 keeps full gain", 0.0f, rk::lfoVolume, 1.0f, 1.0f, 1.0f, 1.0f },
                       GainCase{ "volume LFO at -1 silences", 0.0f, rk::lfoVolume, 1.0f, -1.0f, 0.0f, 0.0f },
                       GainCase{ "volume LFO depth limited to 1", 0.0f, rk::lfoVolume, 1.7f, 0.0f, 0.5f, 0.5f },
                       GainCase{ "volume LFO halfway", 0.0f, rk::lfoVolume, 0.5f, 0.0f, 0.75f, 0.75f },
                       GainCase{ "pan hard right", 0.0f, rk::lfoPan, 1.0f, 1.0f, 0.0f, 1.414214f },
                       GainCase{ "pan hard left", 0.0f, rk::lfoPan, 1.0f, -1.0f, 1.414214f, 0.0f },
                       GainCase{ "pan limited", 0.0f, rk::lfoPan, 2.0f, 0.8f, 0.0f, 1.414214f },
                       GainCase{ "pan halfway right", 0.0f, rk::lfoPan, 0.5f, 1.0f, 0.541196f, 1.306563f }));

TEST (EffectsChain, SquareLfoOnVolumeGatesTheOutput)
{
    rk::EffectsChain chain;
    prepared (chain);
    rk::Lfo lfo;
    auto s = transparent();
    // Shape 4, free-running at depth 1 on volume: full level is expected whenever the LFO value is
    // above 0, and silence otherwise.
    s.lfoShape = 4;
    s.lfoSync = false;
    s.lfoHz = 10.0f; // 2400 samples per half cycle
    s.lfoDest1 = rk::lfoVolume;
    s.lfoDepth1 = 1.0f;

    std::vector<float> left (32), right (32);

    for (int chunk = 0; chunk < 300; ++chunk)
    {
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);
        // The value passed to process is the same one the check uses, so the test does not depend
        // on where the wave's edges fall.
        const float value = lfo.advance (s, 120.0, 0.0f, 32, fs);
        chain.process (left.data(), right.data(), 32, s, 120.0, 0.0f, value);
        EXPECT_EQ (left.back(), value > 0.0f ? 0.5f : 0.0f) << "chunk " << chunk;
    }
}

TEST (EffectsChain, GainsRampLinearlyOverAChunk)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();

    Stereo io{ std::vector<float> (32, 0.5f), std::vector<float> (32, 0.5f) };
    run (chain, io, s); // settles the gains at 1

    s.volume = -60.0f;
    io = Stereo{ std::vector<float> (32, 0.5f), std::vector<float> (32, 0.5f) };
    run (chain, io, s);

    for (size_t i = 0; i < 32; ++i)
        EXPECT_NEAR (io.left[i], 0.5f * (1.0f - (float) (i + 1) / 32.0f), 1e-6) << "sample " << i;

    EXPECT_EQ (io.left.back(), 0.0f);
}

TEST (EffectsChain, SoftClipIsTransparentBelowItsKneeAndNeverPassesOne)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.volume = 0.0f;

    std::vector<float> inputs;
    // Steps of 0.01 up to 40, then extremes up to FLT_MAX and values below FLT_MIN, sorted and
    // then mirrored to negatives.
    for (float x = 0.0f; x < 40.0f; x += 0.01f)
        inputs.push_back (x);
    for (float x : { 1e3f, 1e6f, 1e12f, 1e30f, FLT_MAX, FLT_MIN, 1e-40f })
        inputs.push_back (x);
    std::sort (inputs.begin(), inputs.end());

    const size_t count = inputs.size();
    for (size_t i = 0; i < count; ++i)
        inputs.push_back (-inputs[i]);

    Stereo io{ inputs, inputs };
    run (chain, io, s);

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const float x = inputs[i], y = io.left[i];
        ASSERT_TRUE (std::isfinite (y)) << x;
        EXPECT_LE (std::abs (y), 1.0f) << x;
        if (x != 0.0f)
        {
            EXPECT_EQ (std::signbit (y), std::signbit (x)) << x;
        }

        if (std::abs (x) <= 0.7f)
            EXPECT_EQ (y, x);
        else
            EXPECT_NEAR (std::abs (y), 0.7 + 0.3 * std::tanh ((std::abs ((double) x) - 0.7) / 0.3), 1e-6) << x;
    }

    // Monotonic: louder in, never quieter out.
    for (size_t i = 1; i < count; ++i)
        EXPECT_GE (io.left[i], io.left[i - 1]);
}

TEST (EffectsChain, FullScaleWithEverythingOnStaysWithinOne)
{
    rk::EffectsChain chain;
    prepared (chain);
    auto s = transparent();
    s.volume = 6.0f;
    s.width = 2.0f;
    s.delayMix = 1.0f;
    s.delayFeedback = 0.9f;
    s.reverbMix = 1.0f;
    s.filterType = 2;
    s.filterStart = 200.0f;
    s.filterRes = 1.0f;

    Stereo io{ std::vector<float> (48000), std::vector<float> (48000) };
    for (size_t i = 0; i < io.left.size(); ++i)
    {
        // A ±1 square wave switching every 40 samples, with the right side inverted, puts full
        // scale into the side signal that width 2 doubles.
        io.left[i] = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
        io.right[i] = -io.left[i];
    }

    run (chain, io, s, 1.0f, 0.0f);

    for (size_t i = 0; i < io.left.size(); ++i)
    {
        ASSERT_LE (std::abs (io.left[i]), 1.0f);
        ASSERT_LE (std::abs (io.right[i]), 1.0f);
    }
}

TEST (EffectsChain, LargerBlocksThanPreparedAreStillProcessed)
{
    rk::EffectsChain reference, sliced;
    prepared (reference, 512);
    prepared (sliced, 32);
    auto s = transparent();
    s.filterType = 1;
    s.filterStart = 300.0f;
    s.filterEnd = 300.0f;
    s.volume = -6.0f;

    auto a = monoNoise (512, 0.5f, 7);
    auto b = a;
    run (reference, a, s, 0.0f, 0.0f, 32);
    // A chain prepared for 32 gets 512-sample chunks and must match, sample for sample, one
    // prepared for 512 and fed 32 at a time.
    run (sliced, b, s, 0.0f, 0.0f, 512);

    EXPECT_EQ (a.left, b.left);
}

TEST (EffectsChain, WorksBeforePrepare)
{
    rk::EffectsChain chain;
    auto s = transparent();
    s.delayMix = 0.5f;
    s.reverbMix = 0.5f;
    s.drive = 0.5f;
    auto io = monoNoise (3200, 0.9f, 8);
    // Without prepare, the output must still be finite and within ±1 with delay, reverb and drive
    // on.
    run (chain, io, s);

    for (float y : io.left)
        ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 1.0f);
}

TEST (EffectsChain, EmptyChunksTouchNothing)
{
    rk::EffectsChain chain;
    prepared (chain);
    float sample = 0.3f;
    // A zero-length chunk must not write through the pointers.
    chain.process (&sample, &sample, 0, transparent(), 120.0, 0.0f, 0.0f);
    EXPECT_EQ (sample, 0.3f);
}

TEST (EffectsChain, RandomSettingsKeepTheOutputFiniteAndBounded)
{
    std::mt19937 random (20240613);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Values from -2 to 12 also reach choices out of range. % 4 keeps the sign in C++, so
    // filterType spans -2..3.
    std::uniform_int_distribution<int> choice (-2, 12);
    std::uniform_int_distribution<int> chunkLength (1, 32);

    rk::EffectsChain chain;
    chain.prepare (44100.0, 256);
    std::vector<float> left (32), right (32);

    for (int round = 0; round < 300; ++round)
    {
        rk::Settings s;
        s.filterType = choice (random) % 4;
        s.filterStart = 20.0f + 19980.0f * unit (random) * unit (random);
        s.filterEnd = 20.0f + 19980.0f * unit (random) * unit (random);
        s.filterRes = unit (random);
        s.filterCurve = unit (random);
        s.drive = unit (random);
        // Crush is on in about 30% of rounds.
        s.crush = unit (random) < 0.3f ? unit (random) : 0.0f;
        s.delayTime = choice (random);
        s.delayFeedback = 0.9f * unit (random);
        s.delayMix = unit (random);
        s.pingPong = unit (random) < 0.5f;
        s.reverbSize = unit (random);
        s.reverbDamp = unit (random);
        s.reverbMix = unit (random);
        s.fxRise = unit (random);
        s.width = 2.0f * unit (random);
        s.lfoDest1 = choice (random);
        s.lfoDest2 = choice (random);
        s.lfoDepth1 = unit (random);
        s.lfoDepth2 = unit (random);
        s.volume = -24.0f + 30.0f * unit (random);

        // Tempos from 20 to 400, the range the delay clamps to.
        const double bpm = 20.0 + 380.0 * unit (random);
        const float progress = unit (random);
        // The rounds cycle through four inputs: silence, random noise, ±1e6 alternating, and
        // constant full scale of opposite sign on each side.
        const int kind = round % 4;

        // Every 50th round starts from a reset, so reset is also exercised mid-run with live
        // settings.
        if (round % 50 == 0)
            chain.reset();

        for (int chunk = 0; chunk < 60; ++chunk)
        {
            // Random lengths from 1 to 32 put block edges anywhere while staying within the
            // 32-sample buffers.
            const int n = chunkLength (random);

            for (int i = 0; i < n; ++i)
            {
                switch (kind)
                {
                    case 0:
                        left[(size_t) i] = right[(size_t) i] = 0.0f;
                        break;
                    case 1:
                        left[(size_t) i] = 2.0f * unit (random) - 1.0f;
                        right[(size_t) i] = 2.0f * unit (random) - 1.0f;
                        break;
                    case 2:
                        left[(size_t) i] = right[(size_t) i] = (i % 2 == 0 ? 1e6f : -1e6f);
                        break;
                    default:
                        left[(size_t) i] = 1.0f;
                        right[(size_t) i] = -1.0f;
                        break;
                }
            }

            chain.process (left.data(), right.data(), n, s, bpm, progress, 2.0f * unit (random) - 1.0f);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "round " << round;
                ASSERT_LE (std::abs (left[(size_t) i]), 1.0f) << "round " << round;
                ASSERT_LE (std::abs (right[(size_t) i]), 1.0f) << "round " << round;
            }
        }
    }
}

} // namespace
