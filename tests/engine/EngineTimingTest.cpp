// Where hits and events land: sample-exact placement, event splitting and chunk sizes.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rktest;

namespace
{
// Clamps a tempo to 20..400 BPM, the range the cases marked "as 20" and "as 400" expect the engine
// to use: 10 becomes 20 and 1000 becomes 400.
double limitedBpm (double bpm) { return std::min (std::max (bpm, 20.0), 400.0); }
} // namespace

// At 120 BPM and 48 kHz a quarter lasts 48000 × 60 / 120 = 24000 samples, so the second hit is
// expected at 100 + 24000.
TEST (EngineTiming, QuarterOneOfARollStartedAtOffset100LandsAt24100)
{
    EngineHarness h (48000.0, 512);
    h.bpm = 120.0;
    h.block (512, { noteOn (100) });
    // Rendering two blocks past sample 24000 makes sure the block holding sample 24100 has been
    // processed.
    h.runUntil (24000 + 1024, 512);

    ASSERT_GE (h.starts.size(), 2u);
    EXPECT_EQ (h.starts[0].sample, 100);
    EXPECT_NEAR ((double) h.starts[1].sample, 100.0 + 24000.0, 1.0);
}

// noteOffset counts samples from the start of the run; the test splits it into a block start and
// an offset within that block.
struct PlacementCase
{
    double bpm;
    double sampleRate;
    int blockSize;
    int noteOffset;
    float humanize;
    bool smooth;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM, " << c.sampleRate << " Hz, blocks of " << c.blockSize << ", note at " << c.noteOffset
        << ", humanize " << c.humanize << (c.smooth ? ", smooth" : ", steps");
}

class EnginePlacement : public ::testing::TestWithParam<PlacementCase>
{
};

// Every hit of a one-bar roll starts its voice at the note's sample plus its position, to the sample.
TEST_P (EnginePlacement, EveryHitStartsAtItsOwnSample)
{
    const auto c = GetParam();
    EngineHarness h (c.sampleRate, std::max (c.blockSize, 32));
    h.bpm = c.bpm;
    h.settings.roll.length = 0;
    h.settings.roll.rateStart = 2;
    h.settings.roll.rateEnd = 6;
    h.settings.roll.humanize = c.humanize;
    h.settings.roll.smooth = c.smooth;
    h.settings.decay = 0.0f;

    rk::HitArray expected{};
    // Reference hit positions, in quarters from the note, at the clamped tempo; more than four
    // hits are needed for the per-hit checks to mean anything.
    int count = rk::buildSchedule (h.settings.roll, limitedBpm (c.bpm), expected);
    ASSERT_GT (count, 4);

    // Humanisation may push the last hit past the roll's end, where it never sounds.
    while (expected[(size_t) count - 1].position >= 4.0)
        --count;

    // Renders whole blocks up to the one holding the note, then sends the note inside that block:
    // for 1234 in blocks of 33 this renders 1221 samples and sends the note at offset 13.
    h.runUntil (c.noteOffset - c.noteOffset % c.blockSize, c.blockSize);
    h.block (c.blockSize, { noteOn (c.noteOffset % c.blockSize) });

    // Quarters per sample: at 120 BPM and 48 kHz this is 2 / 48000 = 1/24000, so a hit at 1.5
    // quarters lands 36000 samples after the note.
    const double qps = limitedBpm (c.bpm) / 60.0 / c.sampleRate;
    // Covers the bar of four quarters after the note, plus two blocks so that the last hit and the
    // roll's end are rendered.
    h.runUntil ((int64_t) (4.0 / qps) + c.noteOffset + 2 * c.blockSize, c.blockSize);

    // Requiring the exact count catches hits that were missed as well as hits started twice.
    ASSERT_EQ ((int) h.starts.size(), count);
    EXPECT_EQ (h.starts[0].sample, c.noteOffset);

    for (int i = 0; i < count; ++i)
        EXPECT_NEAR ((double) h.starts[(size_t) i].sample, c.noteOffset + expected[(size_t) i].position / qps, 1.0)
            << "hit " << i;

    EXPECT_FALSE (h.engine->playing);
}

// The cases mix sample rates, block sizes of 1, 31 and 33, notes on and off block edges, humanize
// and smooth settings, and tempi outside the clamped range.
INSTANTIATE_TEST_SUITE_P (Tempi,
                          EnginePlacement,
                          ::testing::Values (PlacementCase{ 120.0, 48000.0, 512, 100, 0.0f, false },
                                             PlacementCase{ 124.0, 44100.0, 64, 0, 0.0f, true },
                                             PlacementCase{ 173.0, 96000.0, 33, 1234, 1.0f, false },
                                             PlacementCase{ 400.0, 48000.0, 1, 7, 0.5f, true },
                                             PlacementCase{ 90.0, 22050.0, 1000, 999, 0.3f, false },
                                             PlacementCase{ 10.0, 48000.0, 480, 31, 1.0f, false },   // as 20
                                             PlacementCase{ 1000.0, 48000.0, 31, 32, 1.0f, true })); // as 400

class EngineEventOffset : public ::testing::TestWithParam<int>
{
};

// The first empty block puts the note at absolute sample 512 + offset; the voice then runs for the
// rest of that block, so offset 100 gives a start at 612 and 412 samples since the trigger.
TEST_P (EngineEventOffset, NoteOnStartsItsFirstHitAtTheEventSample)
{
    EngineHarness h (48000.0, 512);
    h.block (512);
    h.block (512, { noteOn (GetParam()) });

    ASSERT_EQ (h.starts.size(), 1u);
    EXPECT_EQ (h.starts[0].sample, 512 + GetParam());
    EXPECT_EQ (h.voice (0).samplesSinceTrigger, 512 - GetParam());
}

// The offsets straddle the 32-sample chunk edges and include the block's first and last samples.
INSTANTIATE_TEST_SUITE_P (Offsets, EngineEventOffset, ::testing::Values (0, 1, 2, 31, 32, 33, 63, 100, 257, 510, 511));

struct TwoNotesCase
{
    double sampleRate;
    std::vector<int64_t> starts; // the first roll's hits before 300, then the second roll's
};

void PrintTo (const TwoNotesCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

class EngineTwoNotes : public ::testing::TestWithParam<TwoNotesCase>
{
};

// The second note restarts the roll at its own sample; what the first roll started keeps ringing.
TEST_P (EngineTwoNotes, SecondNoteOnRestartsTheRollAtItsSample)
{
    const auto c = GetParam();
    EngineHarness h (c.sampleRate, 1024);
    // At 400 BPM and 48 kHz a quarter lasts 7200 samples; rate 8 at both ends gives the 7200 / 16
    // = 450-sample spacing named in the instantiation comment.
    h.bpm = 400.0;
    h.settings.roll.rateStart = 8;
    h.settings.roll.rateEnd = 8;
    h.settings.decay = 1.0f;

    // At 48 kHz the first roll hits at 0; its next hit at 450 never comes because the note at 300
    // restarts the roll, which then hits at 300 and 750, while 1200 lies past the block.
    h.block (1024, { noteOn (0), noteOn (300, 62) });

    ASSERT_EQ (h.starts.size(), c.starts.size());
    // At 22.05 kHz hits are 206.7 samples apart: 0 and 206 before the second note, then 300, 506,
    // 713 and 920; the one-sample tolerance covers the fractions.
    for (size_t i = 0; i < c.starts.size(); ++i)
        EXPECT_NEAR ((double) h.starts[i].sample, (double) c.starts[i], 1.0) << "start " << i;

    EXPECT_EQ (h.starts[0].sample, 0);
    EXPECT_TRUE (h.voice (h.starts[0].voice).active);
    EXPECT_EQ (h.engine->heldNote, 62);
    // The roll's clock restarted at sample 300, so at the block's end it holds 724 samples in
    // quarters, about 0.1006 at 48 kHz.
    EXPECT_NEAR (h.engine->rollPosition, (1024 - 300) * h.qps(), 1e-9);
}

// One 1/64 at 400 BPM lasts 450 samples at 48 kHz and 206.7 at 22.05 kHz.
INSTANTIATE_TEST_SUITE_P (Rates,
                          EngineTwoNotes,
                          ::testing::Values (TwoNotesCase{ 48000.0, { 0, 300, 750 } },
                                             TwoNotesCase{ 22050.0, { 0, 206, 300, 506, 713, 920 } }));

struct ChunkCase
{
    int numSamples;
    std::vector<int> eventOffsets; // no-op events that only split the block
    int lastChunkStart;
};

void PrintTo (const ChunkCase& c, std::ostream* os)
{
    *os << c.numSamples << " samples, " << c.eventOffsets.size() << " splitting events";
}

class EngineChunking : public ::testing::TestWithParam<ChunkCase>
{
};

// progress is taken at the start of every chunk, so after a block it tells where the last chunk began.
TEST_P (EngineChunking, ChunksAreAtMost32SamplesAndSplitAtEvents)
{
    const auto c = GetParam();
    EngineHarness h (48000.0, 1024);
    std::vector<rk::Event> events{ noteOn (0) };
    // Note-offs for note 99 leave the roll playing, but each one still splits the block.
    for (int offset : c.eventOffsets)
        events.push_back (noteOff (offset, 99));

    h.block (c.numSamples, events);

    ASSERT_TRUE (h.engine->playing);
    const double rollLength = rk::rollLengthOf (h.settings.roll);
    // progress × rollLength gives quarters since the note, and dividing by qps turns that into
    // samples; 100 samples with an event at 50 run chunks at 0, 32, 50 and 82, so the last one
    // begins at 82.
    EXPECT_NEAR (h.engine->progress * rollLength / h.qps(), (double) c.lastChunkStart, 0.01);
}

// Events at 10 and 11 give chunks at 0, 10, 11, 43 and 75; three events at 10 give 0, 10, 42 and
// 74, so duplicate offsets add no boundary.
INSTANTIATE_TEST_SUITE_P (Blocks,
                          EngineChunking,
                          ::testing::Values (ChunkCase{ 1, {}, 0 },
                                             ChunkCase{ 32, {}, 0 },
                                             ChunkCase{ 33, {}, 32 },
                                             ChunkCase{ 100, {}, 96 },
                                             ChunkCase{ 1000, {}, 992 },
                                             ChunkCase{ 100, { 50 }, 82 },
                                             ChunkCase{ 100, { 99 }, 99 },
                                             ChunkCase{ 100, { 10, 11 }, 75 },
                                             ChunkCase{ 100, { 10, 10, 10 }, 74 },
                                             ChunkCase{ 200, { 5, 150 }, 182 }));

// A note in a block without samples, or past the block's end, still takes effect after the block.
TEST (EngineTiming, EventsOutsideTheBlockAreAppliedAfterIt)
{
    for (int numSamples : { 0, 64 })
    {
        EngineHarness h;
        h.block (numSamples, { noteOn (numSamples + 10, 64) });

        EXPECT_TRUE (h.engine->playing);
        EXPECT_EQ (h.engine->heldNote, 64);
        // The note takes effect only at the block's end, so the roll has not moved and no hit has
        // started.
        EXPECT_EQ (h.engine->rollPosition, 0.0);
        EXPECT_TRUE (h.starts.empty());

        h.block (64);
        ASSERT_EQ (h.starts.size(), 1u);
        // The first hit starts on the first sample of the next block, which is sample numSamples
        // of the run.
        EXPECT_EQ (h.starts[0].sample, numSamples);
    }
}

struct OnceCase
{
    double bpm;
    double sampleRate;
    int blockSize;
    int length;
};

void PrintTo (const OnceCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM, " << c.sampleRate << " Hz, blocks of " << c.blockSize << ", length " << c.length;
}

class EngineHitsOnce : public ::testing::TestWithParam<OnceCase>
{
};

// The roll's clock adds up chunk lengths and can land a hair past a hit at a chunk's end: that
// hit must not be found again at the next chunk's start.
TEST_P (EngineHitsOnce, EveryHitStartsExactlyOnce)
{
    const auto c = GetParam();
    EngineHarness h (c.sampleRate, c.blockSize);
    h.bpm = c.bpm;
    h.settings.roll.length = c.length;
    h.settings.roll.rateEnd = 4;
    h.settings.decay = 0.0f;
    h.block (c.blockSize, { noteOn (0) });
    // Renders lengthBars[length] bars of four quarters, converted to samples, plus one block.
    h.runUntil ((int64_t) (4.0 * rk::lengthBars[(size_t) c.length] / h.qps()) + c.blockSize, c.blockSize);

    EXPECT_FALSE (h.engine->playing);
    ASSERT_EQ ((int) h.starts.size(), h.engine->hitCount);
    for (size_t i = 1; i < h.starts.size(); ++i)
        EXPECT_GT (h.starts[i].sample, h.starts[i - 1].sample + 1);
}

INSTANTIATE_TEST_SUITE_P (Clocks,
                          EngineHitsOnce,
                          ::testing::Values (OnceCase{ 120.0, 48000.0, 512, 2 },
                                             OnceCase{ 124.0, 44100.0, 64, 2 },
                                             OnceCase{ 133.0, 48000.0, 100, 3 },
                                             OnceCase{ 90.0, 96000.0, 256, 1 },
                                             OnceCase{ 140.0, 88200.0, 1024, 2 }));
