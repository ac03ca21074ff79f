// The "LOOP" trigger mode: the roll locked to the host's timeline.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace rktest;

namespace
{
EngineHarness loopHarness (double ppq, int length = 1, double sampleRate = 48000.0, int maxBlock = 512)
{
    EngineHarness h (sampleRate, maxBlock);
    h.settings.loop = true;
    h.settings.roll.length = length;
    h.hostPlaying = true;
    h.ppq = ppq;
    return h;
}
} // namespace

struct FoldCase
{
    double ppq;
    int length;
    double position;
};

void PrintTo (const FoldCase& c, std::ostream* os) { *os << "host at " << c.ppq << ", length " << c.length; }

class EngineLoopFold : public ::testing::TestWithParam<FoldCase>
{
};

TEST_P (EngineLoopFold, StartsAtTheHostPositionFoldedIntoTheLength)
{
    const auto c = GetParam();
    auto h = loopHarness (c.ppq, c.length);
    h.engine->keyOffset = 5;
    h.engine->noteVelocity = 0.5f;
    h.engine->lfo.lfoPhase = 0.7;

    h.block (0);

    EXPECT_TRUE (h.engine->playing);
    EXPECT_TRUE (h.engine->latched);
    EXPECT_TRUE (h.engine->wasLoopSynced);
    EXPECT_EQ (h.engine->heldNote, -1);
    EXPECT_EQ (h.engine->keyOffset, 0);
    EXPECT_EQ (h.engine->noteVelocity, 1.0f);
    EXPECT_EQ (h.engine->lfo.lfoPhase, 0.0);
    EXPECT_DOUBLE_EQ (h.engine->rollPosition, c.position);

    h.block (100);
    EXPECT_NEAR (h.engine->rollPosition, c.position + 100 * h.qps(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Positions,
                          EngineLoopFold,
                          ::testing::Values (FoldCase{ 37.5, 1, 5.5 },
                                             FoldCase{ -1.0, 1, 7.0 }, // pre-roll
                                             FoldCase{ -9.0, 1, 7.0 },
                                             FoldCase{ -0.5, 0, 3.5 },
                                             FoldCase{ 0.0, 1, 0.0 },
                                             FoldCase{ 16.0, 2, 0.0 },
                                             FoldCase{ 100.25, 2, 4.25 },
                                             FoldCase{ 1000.0, 4, 40.0 }));

struct CrossingCase
{
    double ppq;
    double bpm;
    double sampleRate;
    int blockSize;
};

void PrintTo (const CrossingCase& c, std::ostream* os)
{
    *os << "host from " << c.ppq << " at " << c.bpm << " BPM, " << c.sampleRate << " Hz, blocks of " << c.blockSize;
}

class EngineLoopCrossing : public ::testing::TestWithParam<CrossingCase>
{
};

// Every hit sounds where the host passes its position in the cycle, across the wrap at 8 quarters.
TEST_P (EngineLoopCrossing, HitsSoundWhereTheHostPassesThem)
{
    const auto c = GetParam();
    auto h = loopHarness (c.ppq, 1, c.sampleRate, c.blockSize);
    h.bpm = c.bpm;
    const double qps = h.qps();
    const double until = 40.0 + 1.5; // into the next cycle
    h.runUntil ((int64_t) ((until - c.ppq) / qps), c.blockSize);

    rk::HitArray hits{};
    const int count = rk::buildSchedule (h.settings.roll, c.bpm, hits);

    std::vector<double> expected;
    for (double cycle : { 32.0, 40.0 })
        for (int i = 0; i < count; ++i)
        {
            const double at = cycle + hits[(size_t) i].position;
            if (at >= c.ppq && at < until)
                expected.push_back ((at - c.ppq) / qps);
        }

    ASSERT_EQ (h.starts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR ((double) h.starts[i].sample, expected[i], 1.0) << "start " << i;

    // The next cycle's first hit sits at the host's quarter 40.
    const double crossing = (40.0 - c.ppq) / qps;
    const auto first = std::find_if (h.starts.begin(), h.starts.end(), [&] (auto& s)
                                     {
                                         return s.sample >= crossing - 1.0;
                                     });
    ASSERT_NE (first, h.starts.end());
    EXPECT_NEAR ((double) first->sample, crossing, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Hosts,
                          EngineLoopCrossing,
                          ::testing::Values (CrossingCase{ 37.5, 120.0, 48000.0, 512 },  // wrap on a chunk edge
                                             CrossingCase{ 37.51, 120.0, 48000.0, 512 }, // wrap mid-chunk
                                             CrossingCase{ 37.5, 133.0, 44100.0, 100 },
                                             CrossingCase{ 38.77, 400.0, 96000.0, 64 },
                                             CrossingCase{ 39.99, 60.0, 48000.0, 17 }));

TEST (EngineLoop, HostStopStopsTheRollThenNotesPlayAgain)
{
    auto h = loopHarness (2.0);
    h.runUntil (4096, 512);
    ASSERT_TRUE (h.engine->playing);

    h.hostPlaying = false;
    h.block (512);
    EXPECT_FALSE (h.engine->playing);
    EXPECT_FALSE (h.engine->wasLoopSynced);

    h.block (512);
    EXPECT_FALSE (h.engine->playing);

    // With the host stopped, notes work as in the note mode.
    const auto before = h.starts.size();
    h.block (512, { noteOn (7, 64) });
    EXPECT_TRUE (h.engine->playing);
    EXPECT_EQ (h.engine->heldNote, 64);
    ASSERT_EQ (h.starts.size(), before + 1);
    EXPECT_EQ (h.starts.back().sample, h.now - 512 + 7);

    const double position = h.engine->rollPosition;
    h.block (512);
    EXPECT_TRUE (h.engine->playing);
    EXPECT_NEAR (h.engine->rollPosition, position + 512 * h.qps(), 1e-9);

    h.block (512, { noteOff (0, 64) });
    EXPECT_FALSE (h.engine->playing);
}

TEST (EngineLoop, NotesAreIgnoredWhileSynced)
{
    auto h = loopHarness (1.25);
    h.settings.keyTrack = true;
    h.block (512);

    for (const auto& events : std::vector<std::vector<rk::Event>>{
             { noteOn (10, 72, 0.2f) },
             { noteOff (0, -1) },
             { noteOn (0, 60, 1.0f, true), noteOff (300, -1) },
             { noteOff (5, 60) } })
    {
        const double expected = 1.25 + h.now * h.qps() + 512 * h.qps();
        const auto before = h.starts.size();
        h.block (512, events);

        EXPECT_TRUE (h.engine->playing);
        EXPECT_TRUE (h.engine->latched);
        EXPECT_EQ (h.engine->heldNote, -1);
        EXPECT_EQ (h.engine->keyOffset, 0);
        EXPECT_EQ (h.engine->noteVelocity, 1.0f);
        EXPECT_NEAR (h.engine->rollPosition, expected, 1e-9);
        EXPECT_EQ (h.starts.size(), before);
    }
}

TEST (EngineLoop, FollowsHostJumpsButNotSubSampleDrift)
{
    auto h = loopHarness (10.0);
    h.block (512);
    const double qps = h.qps();
    ASSERT_NEAR (h.engine->rollPosition, 2.0 + 512 * qps, 1e-9);

    // Less than a sample off: the engine keeps its own clock.
    h.ppq += 0.5 * qps;
    h.block (512);
    EXPECT_NEAR (h.engine->rollPosition, 2.0 + 1024 * qps, 1e-9);

    // Two samples off: followed.
    h.ppq += 2.0 * qps;
    const double target = std::fmod (h.ppq, 8.0);
    h.block (512);
    EXPECT_NEAR (h.engine->rollPosition, target + 512 * qps, 1e-9);

    // A cycle jump back (the host's own loop) restarts the hits from there.
    h.ppq = 32.0;
    const auto before = h.starts.size();
    const auto at = h.now;
    h.block (512);
    EXPECT_NEAR (h.engine->rollPosition, 512 * qps, 1e-9);
    ASSERT_EQ (h.starts.size(), before + 1);
    EXPECT_EQ (h.starts.back().sample, at);
}

TEST (EngineLoop, ARunningNoteRollJumpsToTheHostWhenItStarts)
{
    EngineHarness h;
    h.settings.loop = true;
    h.settings.keyTrack = true;
    h.block (512, { noteOn (0, 67, 0.36f) });
    ASSERT_TRUE (h.engine->playing);
    ASSERT_FALSE (h.engine->latched);

    h.hostPlaying = true;
    h.ppq = 13.0;
    h.block (512);

    EXPECT_TRUE (h.engine->playing);
    EXPECT_TRUE (h.engine->latched);
    EXPECT_EQ (h.engine->heldNote, -1);
    EXPECT_NEAR (h.engine->rollPosition, 13.0 + 512 * h.qps(), 1e-9); // 4 bars: 16 quarters
    // A running roll keeps its note's shape; only an idle start resets it.
    EXPECT_EQ (h.engine->keyOffset, 7);
    EXPECT_FLOAT_EQ (h.engine->noteVelocity, 0.6f);
}

TEST (EngineLoop, NoLoopWithoutTheSettingOrWithoutAPlayingHost)
{
    EngineHarness playingHostNoteMode;
    playingHostNoteMode.hostPlaying = true;
    playingHostNoteMode.ppq = 3.0;
    playingHostNoteMode.runUntil (4096, 512);
    EXPECT_FALSE (playingHostNoteMode.engine->playing);
    EXPECT_TRUE (playingHostNoteMode.starts.empty());

    EngineHarness stoppedHost;
    stoppedHost.settings.loop = true;
    stoppedHost.ppq = 3.0;
    stoppedHost.runUntil (4096, 512);
    EXPECT_FALSE (stoppedHost.engine->playing);
    EXPECT_FALSE (stoppedHost.engine->wasLoopSynced);
}

// Switching "LOOP" off while the host plays leaves the roll running freely to its end.
TEST (EngineLoop, LeavingLoopModeLetsTheRollFinishOnItsOwn)
{
    auto h = loopHarness (6.0);
    h.block (512);
    h.settings.loop = false;
    h.block (512);
    EXPECT_TRUE (h.engine->playing);

    h.runUntil ((int64_t) (2.5 / h.qps()), 512);
    EXPECT_FALSE (h.engine->playing);
    EXPECT_EQ (h.engine->rollPosition, 8.0);
}

// The LFO restarts at every wrap: right after the wrap chunk its phase counts from 0 again.
TEST (EngineLoop, LfoRestartsAtEveryWrap)
{
    auto h = loopHarness (7.91, 1, 48000.0, 4096);
    h.settings.lfoSync = false;
    h.settings.lfoHz = 1.0f;

    const int wrap = (int) std::ceil (0.09 / h.qps()); // first sample at or past quarter 8, mid-chunk
    h.block (4096);
    ASSERT_LT (wrap, 4096);

    const int wrapChunkEnd = (wrap / 32 + 1) * 32;
    EXPECT_NEAR (h.engine->lfo.lfoPhase, (4096 - wrapChunkEnd) / 48000.0, 1e-9);
}

enum class HostClock
{
    accumulated, // the position advanced by each block's length, as many hosts keep it
    counted      // the position computed afresh from the sample counter
};

struct CycleCase
{
    double bpm;
    double sampleRate;
    int blockSize;
    int length;  // length choice, 0 = 1 bar
    int rateEnd; // end rate choice
    HostClock clock;
    double from; // host position at the first block
    float lfoRise;
};

void PrintTo (const CycleCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM, " << c.sampleRate << " Hz, blocks of " << c.blockSize << ", length " << c.length
        << ", end rate " << c.rateEnd << (c.clock == HostClock::accumulated ? ", accumulated" : ", counted")
        << " host position from " << c.from << ", rise " << c.lfoRise;
}

class EngineLoopCycles : public ::testing::TestWithParam<CycleCase>
{
};

// Around the cycle's end the host's position carries its own rounding, so host and engine may
// disagree by a fraction of a sample about which side of the wrap they are on. Neither may sound
// the downbeat twice nor skip the wrap and with it the LFO's restart.
TEST_P (EngineLoopCycles, EveryCycleSoundsItsHitsOnceAndRestartsTheLfo)
{
    const auto c = GetParam();
    auto h = loopHarness (c.from, c.length, c.sampleRate, c.blockSize);
    h.bpm = c.bpm;
    h.settings.roll.rateEnd = c.rateEnd;
    h.settings.lfoSync = false;
    h.settings.lfoHz = 0.37f;
    h.settings.lfoRise = c.lfoRise;

    rk::HitArray hits{};
    const int count = rk::buildSchedule (h.settings.roll, c.bpm, hits);
    const double length = rk::lengthQuartersOf (h.settings.roll);
    const double qps = h.qps();
    constexpr int cycles = 10;
    const int first = (int) std::ceil (c.from / length); // the first whole cycle
    const auto total = (int64_t) (((first + cycles + 0.5) * length - c.from) / qps);

    // The phase may move this far in one block: the rise factor at its largest.
    const double blockAdvance = 0.37 * std::exp2 (2.0 * c.lfoRise) * c.blockSize / c.sampleRate;
    auto crossing = [&] (int k)
    {
        return (int64_t) std::ceil ((k * length - c.from) / qps - 1e-6);
    };

    int wrap = (int) std::floor (c.from / length) + 1;
    int restarts = 0;
    int missed = 0;

    while (h.now < total)
    {
        if (c.clock == HostClock::counted)
            h.ppq = c.from + (double) h.now * qps;

        h.block (c.blockSize);

        if (wrap <= first + cycles && crossing (wrap) < h.now)
        {
            ++restarts;
            if (h.engine->lfo.lfoPhase > blockAdvance + 1e-9)
                ++missed;
            ++wrap;
        }
    }

    std::vector<int> perCycle (cycles, 0);
    int started = 0;

    for (const auto& s : h.starts)
    {
        // Two samples of slack: a downbeat a sample early still belongs to its own cycle.
        const int cycle = (int) std::floor ((c.from + (double) s.sample * qps + 2.0 * qps) / length) - first;

        if (cycle >= 0 && cycle < cycles)
        {
            ++perCycle[(size_t) cycle];
            ++started;
        }
    }

    EXPECT_EQ (perCycle, std::vector<int> (cycles, count))
        << started << " voice starts where " << cycles * count << " are due";
    EXPECT_EQ (missed, 0) << "LFO restarts missed: " << missed << " of " << restarts;
    EXPECT_GE (restarts, cycles);
}

INSTANTIATE_TEST_SUITE_P (
    Hosts,
    EngineLoopCycles,
    ::testing::Values (CycleCase{ 125.0, 48000.0, 512, 0, 6, HostClock::accumulated, 0.0, 0.0f },
                       CycleCase{ 125.0, 48000.0, 512, 0, 6, HostClock::counted, 0.0, 0.0f },
                       CycleCase{ 120.0, 44100.0, 441, 0, 6, HostClock::accumulated, 0.0, 0.0f },
                       CycleCase{ 120.0, 44100.0, 441, 0, 6, HostClock::counted, 0.0, 0.0f },
                       CycleCase{ 120.0, 44100.0, 441, 0, 6, HostClock::accumulated, 0.0, 1.0f },
                       CycleCase{ 128.0, 44100.0, 256, 1, 8, HostClock::accumulated, 0.0, 0.5f },
                       CycleCase{ 174.0, 48000.0, 480, 0, 4, HostClock::counted, -1.0, 0.0f }, // pre-roll
                       CycleCase{ 90.0, 96000.0, 1024, 0, 7, HostClock::accumulated, 0.0, 0.0f },
                       CycleCase{ 133.0, 88200.0, 100, 1, 6, HostClock::counted, 37.5, 0.0f },
                       CycleCase{ 140.0, 44100.0, 735, 0, 5, HostClock::accumulated, 0.0, 0.0f },
                       CycleCase{ 400.0, 48000.0, 64, 2, 8, HostClock::accumulated, 0.0, 0.0f },
                       CycleCase{ 60.0, 48000.0, 17, 0, 6, HostClock::counted, 0.0, 0.0f }));

// A shorter length while the host plays leaves the roll past the new end, a whole number of the new
// cycles away from the host: it follows the host at once rather than counting that as no drift.
TEST (EngineLoop, AShorterLengthWhilePlayingFollowsTheHost)
{
    auto h = loopHarness (14.0, 2); // 4 bars
    h.block (512);
    h.settings.roll.length = 0; // 1 bar: the host now folds to 2 and a bit
    const double target = std::fmod (h.ppq, 4.0);
    h.block (512);
    EXPECT_NEAR (h.engine->rollPosition, target + 512 * h.qps(), 1e-9);
}
