// The "LOOP" trigger mode: the roll locked to the host's timeline.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
                                     { return s.sample >= crossing - 1.0; });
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
