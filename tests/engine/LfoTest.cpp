/*
 * Tests rk::Lfo, whose advance() is called once per chunk: it returns the value at the current
 * lfoPhase, stores it in lfoValue, then moves the phase by rate × chunk samples / sample rate and
 * wraps it into [0, 1). The rate comes either from a tempo-synced choice table or from a free
 * frequency in Hz, and rise speeds it up with roll progress. The sample-and-hold shape draws from
 * holdGenerator into holdValue whenever a cycle ends. restart() and reset() differ in what they
 * keep. rk::lfoDepth sums the two modulation slots for one target.
 */
#include "Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Rise 0 keeps the rate independent of roll progress.
rk::Settings syncedAt (int rate)
{
    rk::Settings s;
    s.lfoSync = true;
    s.lfoRate = rate;
    s.lfoRise = 0.0f;
    return s;
}

rk::Settings freeAt (float hz)
{
    rk::Settings s;
    s.lfoSync = false;
    s.lfoHz = hz;
    s.lfoRise = 0.0f;
    return s;
}

// Cycles per second, measured as the phase advance over one second of 32-sample chunks.
double measuredRate (const rk::Settings& s, double bpm, float progress)
{
    rk::Lfo lfo;
    const double before = lfo.lfoPhase;
    lfo.advance (s, bpm, progress, 32, fs);
    return (lfo.lfoPhase - before) * fs / 32.0;
}

struct RateCase
{
    int choice;
    double bpm;
    double hz;
};

class LfoSyncedRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (LfoSyncedRate, FollowsTempoAndChoice)
{
    const auto c = GetParam();
    EXPECT_NEAR (measuredRate (syncedAt (c.choice), c.bpm, 0.0f), c.hz, 1e-9);
}

// At 120 BPM two quarters pass per second, so choice 4 (1/4) runs at 2 Hz and choice 0 (four bars,
// 16 quarters) at 2/16 = 0.125 Hz; at 60 BPM choice 4 halves to 1 Hz. Choices outside 0..10 are
// limited to the ends, and tempi to 20..400 BPM.
INSTANTIATE_TEST_SUITE_P (Choices,
                          LfoSyncedRate,
                          ::testing::Values (RateCase{ 0, 120.0, 0.125 }, // 4 bars
                                             RateCase{ 1, 120.0, 0.25 },
                                             RateCase{ 2, 120.0, 0.5 },
                                             RateCase{ 3, 120.0, 1.0 },
                                             RateCase{ 4, 120.0, 2.0 }, // 1/4
                                             RateCase{ 5, 120.0, 3.0 }, // 1/4T
                                             RateCase{ 6, 120.0, 4.0 },
                                             RateCase{ 7, 120.0, 6.0 },
                                             RateCase{ 8, 120.0, 8.0 },
                                             RateCase{ 9, 120.0, 12.0 },
                                             RateCase{ 10, 120.0, 16.0 }, // 1/32
                                             RateCase{ 4, 60.0, 1.0 },
                                             RateCase{ -3, 120.0, 0.125 },          // out of range: first choice
                                             RateCase{ 99, 120.0, 16.0 },           // out of range: last choice
                                             RateCase{ 4, 5.0, 20.0 / 60.0 },       // tempo limited to 20
                                             RateCase{ 4, 1000.0, 400.0 / 60.0 })); // and to 400

// With sync off the rate in Hz stays the same at any tempo.
TEST (Lfo, FreeRateIgnoresTempo)
{
    EXPECT_NEAR (measuredRate (freeAt (20.0f), 120.0, 0.0f), 20.0, 1e-4);
    EXPECT_NEAR (measuredRate (freeAt (20.0f), 300.0, 0.0f), 20.0, 1e-4);
    EXPECT_NEAR (measuredRate (freeAt (0.05f), 120.0, 0.0f), 0.05, 1e-6);
}

TEST (Lfo, RiseSpeedsUpOverTheRoll)
{
    struct Case
    {
        float rise, progress;
        double factor;
    };

    // The expected factors all fit 4^(rise × progress): 4^1 = 4, 4^0.5 = 2 for either half, and
    // 4^0 = 1 when rise or progress is zero.
    for (const auto& c : { Case{ 1.0f, 1.0f, 4.0 }, Case{ 0.5f, 1.0f, 2.0 }, Case{ 1.0f, 0.5f, 2.0 }, Case{ 1.0f, 0.0f, 1.0 }, Case{ 0.0f, 1.0f, 1.0 } })
    {
        auto s = syncedAt (4); // 1/4: 2 Hz at 120
        s.lfoRise = c.rise;
        EXPECT_NEAR (measuredRate (s, 120.0, c.progress), 2.0 * c.factor, 1e-9) << "rise " << c.rise << " progress " << c.progress;
    }
}

TEST (Lfo, IsAStaircaseOfChunks)
{
    // 20 Hz in 32-sample chunks at 48 kHz: the phase moves 1/75 per chunk and the value holds for the chunk.
    rk::Lfo lfo;
    const auto s = freeAt (20.0f);

    for (int chunk = 0; chunk < 40; ++chunk)
    {
        // At 20 Hz a 32-sample chunk at 48 kHz moves the phase 20 × 32 / 48000 = 1/75, and each
        // chunk's value is the sine at the phase before the move.
        const double phase = std::fmod (chunk / 75.0, 1.0);
        const float value = lfo.advance (s, 120.0, 0.0f, 32, fs);
        EXPECT_NEAR (value, std::sin (2.0 * pi * phase), 1e-4) << "chunk " << chunk;
        EXPECT_EQ (value, lfo.lfoValue);
    }
}

TEST (Lfo, ValueIsTakenBeforeThePhaseMoves)
{
    rk::Lfo lfo;
    auto s = freeAt (2.0f);
    // Because the value is read before the phase moves, the very first chunk returns the shape's
    // value at phase 0.
    s.lfoShape = 2; // saw up starts at -1

    EXPECT_EQ (lfo.advance (s, 120.0, 0.0f, 32, fs), -1.0f);
    EXPECT_GT (lfo.lfoPhase, 0.0);
}

struct ShapeCase
{
    int shape;
    double phase;
    float value;
};

class LfoShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (LfoShape, HasItsValueAtKeyPhases)
{
    const auto c = GetParam();
    rk::Lfo lfo;
    auto s = freeAt (1.0f);
    s.lfoShape = c.shape;
    lfo.lfoPhase = c.phase;

    // A chunk of 0 samples leaves the phase where the test set it, so advance returns the shape's
    // value at exactly that phase.
    EXPECT_NEAR (lfo.advance (s, 120.0, 0.0f, 0, fs), c.value, 1e-6) << "shape " << c.shape << " at " << c.phase;
}

// Shape 4 switches from 1 to -1 at phase 0.5; shape 5 returns 0 until a cycle has ended and a
// value has been drawn.
INSTANTIATE_TEST_SUITE_P (Shapes,
                          LfoShape,
                          ::testing::Values (ShapeCase{ 0, 0.0, 0.0f },
                                             ShapeCase{ 0, 0.25, 1.0f },
                                             ShapeCase{ 0, 0.5, 0.0f },
                                             ShapeCase{ 0, 0.75, -1.0f },
                                             ShapeCase{ 1, 0.0, -1.0f },
                                             ShapeCase{ 1, 0.25, 0.0f },
                                             ShapeCase{ 1, 0.5, 1.0f },
                                             ShapeCase{ 1, 0.75, 0.0f },
                                             ShapeCase{ 2, 0.0, -1.0f },
                                             ShapeCase{ 2, 0.5, 0.0f },
                                             ShapeCase{ 2, 0.75, 0.5f },
                                             ShapeCase{ 3, 0.0, 1.0f },
                                             ShapeCase{ 3, 0.5, 0.0f },
                                             ShapeCase{ 3, 0.75, -0.5f },
                                             ShapeCase{ 4, 0.0, 1.0f },
                                             ShapeCase{ 4, 0.499, 1.0f },
                                             ShapeCase{ 4, 0.5, -1.0f },
                                             ShapeCase{ 4, 0.99, -1.0f },
                                             ShapeCase{ 5, 0.3, 0.0f },  // S&H before its first cycle ends
                                             ShapeCase{ 6, 0.25, 1.0f }, // unknown shapes play the sine
                                             ShapeCase{ -1, 0.75, -1.0f }));

// restart() sets the phase to 0, so after 123 chunks of any shape the next value equals that
// shape's value at phase 0.
TEST (Lfo, RestartBeginsEveryRollAtTheSamePoint)
{
    struct Case
    {
        int shape;
        float start;
    };

    for (const auto& c : { Case{ 0, 0.0f }, Case{ 1, -1.0f }, Case{ 2, -1.0f }, Case{ 3, 1.0f }, Case{ 4, 1.0f } })
    {
        rk::Lfo lfo;
        auto s = freeAt (3.7f);
        s.lfoShape = c.shape;

        for (int i = 0; i < 123; ++i)
            lfo.advance (s, 120.0, 0.0f, 32, fs);

        lfo.restart();
        EXPECT_EQ (lfo.lfoPhase, 0.0);
        EXPECT_NEAR (lfo.advance (s, 120.0, 0.0f, 32, fs), c.start, 1e-7) << "shape " << c.shape;
    }
}

TEST (Lfo, PhaseStaysInOneCycleEvenForLongChunks)
{
    rk::Lfo lfo;
    const auto s = freeAt (20.0f);

    // 100000 samples at 20 Hz are 41.667 cycles; the wrap has to remove all whole cycles in one
    // go, leaving 2/3.
    lfo.advance (s, 120.0, 0.0f, 100000, fs); // 41.67 cycles at once
    EXPECT_GE (lfo.lfoPhase, 0.0);
    EXPECT_LT (lfo.lfoPhase, 1.0);
    EXPECT_NEAR (lfo.lfoPhase, 2.0 / 3.0, 1e-9);
}

// The S&H values drawn at the ends of the first cycles.
std::vector<float> holdSequence (int cycles)
{
    rk::Lfo lfo;
    auto s = freeAt (1.0f);
    s.lfoShape = 5;
    std::vector<float> values;

    for (int i = 0; i < cycles; ++i)
    {
        lfo.lfoPhase = 0.99;
        lfo.advance (s, 120.0, 0.0f, 960, fs);
        values.push_back (lfo.holdValue);
    }

    return values;
}

// The generator starts from the same state on every construction, so the first draws are pinned to
// fixed values.
TEST (Lfo, SampleAndHoldDrawsAFixedSequence)
{
    const auto values = holdSequence (3);
    EXPECT_NEAR (values[0], 0.63318707f, 1e-7);
    EXPECT_NEAR (values[1], -0.24858603f, 1e-7);
    EXPECT_NEAR (values[2], 0.96660033f, 1e-7);
}

TEST (Lfo, SampleAndHoldChangesRightAfterTheCycleEnds)
{
    rk::Lfo lfo;
    auto s = freeAt (1.0f);
    s.lfoShape = 5;
    lfo.lfoPhase = 0.999;

    // From 0.999, 96 samples at 1 Hz add 0.002 cycles and cross the end, but the value returned is
    // taken before the move, so it is still the 0 from before any draw.
    EXPECT_EQ (lfo.advance (s, 120.0, 0.0f, 96, fs), 0.0f); // this chunk crosses the end: still the old value
    const float next = lfo.advance (s, 120.0, 0.0f, 32, fs);
    EXPECT_NE (next, 0.0f);
    EXPECT_EQ (lfo.advance (s, 120.0, 0.0f, 32, fs), next); // and holds through the cycle
}

// Neither restart() nor reset() reseeds the generator: draws made across them match those of an
// LFO that was never interrupted.
TEST (Lfo, SampleAndHoldContinuesAcrossRestartAndReset)
{
    const auto reference = holdSequence (4);

    rk::Lfo lfo;
    auto s = freeAt (1.0f);
    s.lfoShape = 5;
    std::vector<float> values;

    for (int i = 0; i < 4; ++i)
    {
        lfo.lfoPhase = 0.99;
        lfo.advance (s, 120.0, 0.0f, 960, fs);
        values.push_back (lfo.holdValue);

        if (i == 1)
            lfo.restart();
        if (i == 2)
            lfo.reset();
    }

    EXPECT_EQ (values, reference);

    // A reset keeps the held value for the next chunk.
    lfo.reset();
    // After reset() the sample-and-hold shape still returns the last drawn value, not 0.
    EXPECT_EQ (lfo.advance (s, 120.0, 0.0f, 32, fs), reference[3]);
}

TEST (Lfo, ResetZeroesPhaseAndValueOnly)
{
    rk::Lfo lfo;
    auto s = freeAt (5.0f);
    s.lfoShape = 5;

    // 2000 chunks at 5 Hz are about 6.7 cycles, so several values have been drawn and the
    // generator state differs from the constant checked below.
    for (int i = 0; i < 2000; ++i)
        lfo.advance (s, 120.0, 0.0f, 32, fs);

    const auto generator = lfo.holdGenerator;
    const auto hold = lfo.holdValue;
    ASSERT_NE (generator, 0x9E3779B9u);

    lfo.reset();
    EXPECT_EQ (lfo.lfoPhase, 0.0);
    EXPECT_EQ (lfo.lfoValue, 0.0f);
    EXPECT_EQ (lfo.holdGenerator, generator);
    EXPECT_EQ (lfo.holdValue, hold);
}

TEST (Lfo, NonsenseRatesDoNotPoisonThePhase)
{
    // A negative, NaN or infinite rate must still leave a finite phase and a finite value.
    for (float hz : { -5.0f, std::nanf (""), INFINITY })
    {
        rk::Lfo lfo;
        lfo.advance (freeAt (hz), 120.0, 0.0f, 32, fs);
        EXPECT_TRUE (std::isfinite (lfo.lfoPhase));
        EXPECT_TRUE (std::isfinite (lfo.lfoValue));
    }
}

struct DepthCase
{
    int dest1;
    float depth1;
    int dest2;
    float depth2;
    int target;
    float expected;
};

class LfoDepth : public ::testing::TestWithParam<DepthCase>
{
};

// rk::lfoDepth adds the depths of the slots whose destination is the target; a slot set to lfoOff
// adds nothing to any target.
TEST_P (LfoDepth, SumsTheSlotsOnATarget)
{
    const auto c = GetParam();
    rk::Settings s;
    s.lfoDest1 = c.dest1;
    s.lfoDepth1 = c.depth1;
    s.lfoDest2 = c.dest2;
    s.lfoDepth2 = c.depth2;
    EXPECT_FLOAT_EQ (rk::lfoDepth (s, c.target), c.expected);
}

// Destination 12 counts as lfoDrive, the last target; -2 adds nothing to lfoReverb, so only the
// 0.1 of the second slot is expected.
INSTANTIATE_TEST_SUITE_P (Targets,
                          LfoDepth,
                          ::testing::Values (DepthCase{ rk::lfoFilter, 0.5f, rk::lfoFilter, 0.5f, rk::lfoFilter, 1.0f },
                                             DepthCase{ rk::lfoPan, 0.3f, rk::lfoDrive, 0.7f, rk::lfoPan, 0.3f },
                                             DepthCase{ rk::lfoPan, 0.3f, rk::lfoDrive, 0.7f, rk::lfoDrive, 0.7f },
                                             DepthCase{ rk::lfoPan, 0.3f, rk::lfoDrive, 0.7f, rk::lfoFilter, 0.0f },
                                             DepthCase{ rk::lfoOff, 0.9f, rk::lfoVolume, 0.2f, rk::lfoVolume, 0.2f },
                                             DepthCase{ rk::lfoDelay, 1.0f, rk::lfoDelay, 1.0f, rk::lfoDelay, 2.0f },
                                             DepthCase{ 12, 0.4f, rk::lfoOff, 0.0f, rk::lfoDrive, 0.4f }, // beyond the list: last target
                                             DepthCase{ -2, 0.4f, rk::lfoReverb, 0.1f, rk::lfoReverb, 0.1f }));

} // namespace
