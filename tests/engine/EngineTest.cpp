// Roll state, note handling, voice starts and voice allocation of rk::Engine.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace rktest;

// Checks the state before prepare: the rate is 48000, no sample is set, the schedule is empty, no
// note is held and velocity is full. Every voice is inactive and carries its own index-seeded
// noise state.
TEST (Engine, ConstructionMatchesAFreshInstance)
{
    auto engine = std::make_unique<rk::Engine>();

    EXPECT_EQ (engine->sampleRate, 48000.0);
    EXPECT_EQ (engine->sample, nullptr);
    EXPECT_EQ (engine->hitCount, 0);
    EXPECT_FALSE (engine->playing);
    EXPECT_FALSE (engine->latched);
    EXPECT_FALSE (engine->wasLoopSynced);
    EXPECT_EQ (engine->heldNote, -1);
    EXPECT_EQ (engine->keyOffset, 0);
    EXPECT_EQ (engine->noteVelocity, 1.0f);
    EXPECT_EQ (engine->rollPosition, 0.0);
    EXPECT_EQ (engine->progress, 0.0f);
    EXPECT_EQ (engine->lfoValue(), 0.0f);
    // Hit slots far past any schedule still hold default values, so the hits array starts fully
    // initialised.
    EXPECT_EQ (engine->hits[0].velocity, 1.0f);
    EXPECT_EQ (engine->hits[1199].period, 1.0f);

    for (int k = 0; k < rk::Engine::numVoices; ++k)
    {
        EXPECT_FALSE (engine->voices[(size_t) k].active);
        EXPECT_EQ (engine->voices[(size_t) k].sampleRate, 48000.0f);
        EXPECT_EQ (engine->voices[(size_t) k].noiseState, rk::voiceNoiseSeed (k));
    }
}

TEST (Engine, PrepareSetsTheRateAndReseedsEveryVoice)
{
    EngineHarness h (48000.0, 256);
    h.block (256, { noteOn (0) });
    ASSERT_TRUE (h.voice (0).active);
    // Makes sure voice 0's noise state has moved away from its seed, so the equality after prepare
    // proves a reseed rather than a value that was never touched.
    ASSERT_NE (h.voice (0).noiseState, rk::voiceNoiseSeed (0));

    // Prepare changes the rate and stops the roll, then passes the new rate to every voice as a
    // float and rewinds each voice's noise state to its seed.
    h.engine->prepare (96000.0, 128);

    EXPECT_EQ (h.engine->sampleRate, 96000.0);
    EXPECT_FALSE (h.engine->playing);

    for (int k = 0; k < rk::Engine::numVoices; ++k)
    {
        EXPECT_FALSE (h.voice (k).active);
        EXPECT_EQ (h.voice (k).sampleRate, 96000.0f);
        EXPECT_EQ (h.voice (k).noiseState, rk::voiceNoiseSeed (k));
    }
}

// Reset clears playback: the roll, latch, held note, position, progress, LFO and voices. It keeps
// the schedule, the last note's key offset and velocity, and the loop-sync flag.
TEST (Engine, ResetSilencesButKeepsScheduleAndNoteShape)
{
    EngineHarness h;
    h.settings.keyTrack = true;
    // Note 65 with key tracking gives key offset 65 - 60 = 5, and velocity 0.25 gives sqrt (0.25)
    // = 0.5; these are the values reset must leave in place.
    h.block (512, { noteOn (0, 65, 0.25f) });
    const int hitCount = h.engine->hitCount;
    ASSERT_GT (hitCount, 0);
    // Set by hand so the test can show that reset does not clear this flag.
    h.engine->wasLoopSynced = true;

    h.engine->reset();

    EXPECT_FALSE (h.engine->playing);
    EXPECT_FALSE (h.engine->latched);
    EXPECT_EQ (h.engine->heldNote, -1);
    EXPECT_EQ (h.engine->rollPosition, 0.0);
    EXPECT_EQ (h.engine->progress, 0.0f);
    EXPECT_EQ (h.engine->lfo.lfoPhase, 0.0);
    EXPECT_EQ (h.engine->lfoValue(), 0.0f);
    for (int k = 0; k < rk::Engine::numVoices; ++k)
        EXPECT_FALSE (h.voice (k).active);

    EXPECT_EQ (h.engine->hitCount, hitCount);
    EXPECT_EQ (h.engine->keyOffset, 5);
    EXPECT_EQ (h.engine->noteVelocity, 0.5f);
    EXPECT_TRUE (h.engine->wasLoopSynced);

    // Silence in, silence out: the effect tails are gone too.
    h.peak = 0.0f;
    h.block (512);
    EXPECT_EQ (h.peak, 0.0f);
}

TEST (Engine, OutputIsSilentWithoutNotes)
{
    EngineHarness h;
    // The buffers are pre-filled with 0.5 so that an engine which only adds into them would fail
    // the peak check.
    h.left.assign (h.left.size(), 0.5f);
    h.right.assign (h.right.size(), 0.5f);
    h.block (512);

    EXPECT_EQ (h.peak, 0.0f); // the block is overwritten, not added to
    EXPECT_FALSE (h.engine->playing);
    EXPECT_TRUE (h.starts.empty());
}

// One note-on together with the key offset and note velocity the engine should derive from it.
struct NoteCase
{
    bool keyTrack;
    int note;
    float velocity;
    int keyOffset;
    float noteVelocity;
};

// gtest uses this to name each parameter in failure messages.
void PrintTo (const NoteCase& c, std::ostream* os)
{
    *os << "note " << c.note << " velocity " << c.velocity << (c.keyTrack ? " key-tracked" : "");
}

class EngineNoteOn : public ::testing::TestWithParam<NoteCase>
{
};

// With key tracking, the key offset is note - 60, and otherwise 0. Note velocity is the square
// root of the velocity clamped to 0.05..1.
TEST_P (EngineNoteOn, SetsKeyOffsetAndNoteVelocity)
{
    const auto c = GetParam();
    EngineHarness h;
    h.settings.keyTrack = c.keyTrack;
    h.block (64, { noteOn (0, c.note, c.velocity) });

    EXPECT_TRUE (h.engine->playing);
    EXPECT_EQ (h.engine->heldNote, c.note);
    EXPECT_EQ (h.engine->keyOffset, c.keyOffset);
    EXPECT_FLOAT_EQ (h.engine->noteVelocity, c.noteVelocity);
}

INSTANTIATE_TEST_SUITE_P (Notes,
                          EngineNoteOn,
                          ::testing::Values (NoteCase{ false, 72, 1.0f, 0, 1.0f },
                                             NoteCase{ true, 72, 0.25f, 12, 0.5f },
                                             NoteCase{ true, 48, 0.01f, -12, std::sqrt (0.05f) },
                                             NoteCase{ true, 60, 0.0f, 0, std::sqrt (0.05f) },
                                             NoteCase{ true, 127, 2.0f, 67, 1.0f }));

// A latch setting, whether the note-on was a preview, and which note goes off, together with the
// expected playing state and held note afterwards.
struct NoteOffCase
{
    bool latch;
    bool preview;
    int offNote;
    bool playing;
    int heldNote;
};

void PrintTo (const NoteOffCase& c, std::ostream* os)
{
    *os << "note-off " << c.offNote << (c.latch ? ", latch" : "") << (c.preview ? ", preview" : "");
}

class EngineNoteOff : public ::testing::TestWithParam<NoteOffCase>
{
};

TEST_P (EngineNoteOff, StopsOrKeepsTheRoll)
{
    const auto c = GetParam();
    EngineHarness h;
    h.settings.latch = c.latch;
    h.block (64, { noteOn (0, 60, 1.0f, c.preview) });
    // A preview note-on latches the roll just as the latch setting does.
    ASSERT_EQ (h.engine->latched, c.latch || c.preview);

    h.block (64, { noteOff (10, c.offNote) });

    EXPECT_EQ (h.engine->playing, c.playing);
    EXPECT_EQ (h.engine->heldNote, c.heldNote);

    // A stopped roll stays where it stopped; a running one moves on.
    const double before = h.engine->rollPosition;
    h.block (64);
    EXPECT_EQ (h.engine->rollPosition > before, c.playing);
}

// Releasing another note changes nothing. Releasing the held note stops the roll unless it is
// latched, in which case only the held note clears. A note of -1 stops the roll even when it is
// latched.
INSTANTIATE_TEST_SUITE_P (States,
                          EngineNoteOff,
                          ::testing::Values (NoteOffCase{ false, false, 61, true, 60 }, // another note
                                             NoteOffCase{ true, false, 61, true, 60 },
                                             NoteOffCase{ false, false, 60, false, -1 }, // the held note
                                             NoteOffCase{ true, false, 60, true, -1 },   // latched
                                             NoteOffCase{ false, true, 60, true, -1 },   // preview latches
                                             NoteOffCase{ false, false, -1, false, -1 }, // all notes off
                                             NoteOffCase{ true, false, -1, false, -1 },
                                             NoteOffCase{ false, true, -1, false, -1 }));

TEST (Engine, StoppingLetsSoundingVoicesRingOn)
{
    EngineHarness h;
    // Starts the roll and stops it mid-block with an all-notes-off; the one hit that already
    // started must keep sounding.
    h.block (512, { noteOn (0), noteOff (256, -1) });

    EXPECT_FALSE (h.engine->playing);
    ASSERT_EQ (h.starts.size(), 1u);
    EXPECT_TRUE (h.voice (0).active);
    EXPECT_GT (h.peak, 0.0f);
}

// A 4-bar roll with a 1-bar drop gap: hits end at quarter 12, the roll runs silently to 16.
TEST (Engine, DropGapRunsSilentlyToTheEndOfTheLength)
{
    // At 120 bpm and 48000 Hz, a quarter is 48000 × 60 / 120 = 24000 samples.
    EngineHarness h (48000.0, 512);
    h.settings.roll.length = 2;
    h.settings.roll.gap = 4;
    h.block (512, { noteOn (0) });

    const int64_t quarter = 24000;
    // Runs to 512 samples before the roll's end at quarter 16, which is already well inside the
    // silent gap.
    h.runUntil (16 * quarter - 512, 512);

    ASSERT_FALSE (h.starts.empty());
    // The last hit falls within quarter 11, before the gap that begins at 12.
    EXPECT_LT (h.starts.back().sample, 12 * quarter);
    EXPECT_GE (h.starts.back().sample, 11 * quarter);
    EXPECT_TRUE (h.engine->playing);
    // Progress has already reached 1 during the gap, while the roll itself keeps playing.
    EXPECT_EQ (h.engine->progress, 1.0f);

    // The roll's clock adds up chunk lengths, so the end may land a sample either side of 16.
    h.block (510);
    EXPECT_TRUE (h.engine->playing);
    // 510 samples end 2 before quarter 16, and 4 more end 2 past it. The roll stops there, and its
    // position is held at exactly 16.0.
    h.block (4);
    EXPECT_FALSE (h.engine->playing);
    EXPECT_EQ (h.engine->rollPosition, 16.0);

    const auto count = h.starts.size();
    // Once the roll has ended, a further block starts no hits and leaves the position unchanged.
    h.block (512);
    EXPECT_EQ (h.starts.size(), count);
    EXPECT_EQ (h.engine->rollPosition, 16.0);
}

TEST (Engine, NoteOnDuringARollRestartsItFromTheBeginning)
{
    EngineHarness h (48000.0, 512);
    h.block (512, { noteOn (0) });
    // By 100 samples past quarter 3, four hits have started, at quarters 0, 1, 2 and 3.
    h.runUntil (3 * 24000 + 100, 512);
    ASSERT_EQ (h.starts.size(), 4u);
    const int ringing = h.starts.back().voice;

    const int64_t restart = h.now + 40;
    h.block (512, { noteOn (40, 64) });

    ASSERT_EQ (h.starts.size(), 5u);
    EXPECT_EQ (h.starts.back().sample, restart);
    // A restart does not silence the voice of the previous hit.
    EXPECT_TRUE (h.voice (ringing).active);
    // The position counts only the 472 samples from the new note at offset 40 to the block's end,
    // not the whole block.
    EXPECT_NEAR (h.engine->rollPosition, (512 - 40) * h.qps(), 1e-9);

    h.runUntil (restart + 24000 + 10, 512);
    ASSERT_EQ (h.starts.size(), 6u);
    // The next hit falls one quarter (24000 samples) after the restart, within one sample of
    // rounding.
    EXPECT_NEAR ((double) h.starts.back().sample, (double) (restart + 24000), 1.0);
}

// A settings or tempo change shows up in the schedule at the next process call. The count is
// checked against buildSchedule; with humanize on, every hit's position is compared as well.
TEST (Engine, TheScheduleFollowsSettingsAtTheNextBlock)
{
    EngineHarness h;
    h.block (64, { noteOn (0) });
    rk::HitArray expected{};
    EXPECT_EQ (h.engine->hitCount, rk::buildSchedule (h.settings.roll, 120.0, expected));

    h.settings.roll.rateEnd = 8;
    h.settings.roll.length = 4;
    h.block (64);
    EXPECT_EQ (h.engine->hitCount, rk::buildSchedule (h.settings.roll, 120.0, expected));

    // Humanised positions depend on the tempo.
    h.settings.roll.humanize = 1.0f;
    h.bpm = 87.0;
    h.block (64);
    ASSERT_EQ (h.engine->hitCount, rk::buildSchedule (h.settings.roll, 87.0, expected));
    for (int i = 0; i < h.engine->hitCount; ++i)
        ASSERT_EQ (h.engine->hits[(size_t) i].position, expected[(size_t) i].position);
}

// The schedule is rebuilt only when something it depends on changes: each roll setting alone and the
// tempo alone must reach it.
TEST (Engine, EveryRollSettingAndTheTempoAloneRebuildTheSchedule)
{
    using R = rk::RollSettings;
    // Each entry changes exactly one roll field away from its default.
    const std::function<void (R&)> changes[]{
        [] (R& r)
        {
            r.length = 3;
        },
        [] (R& r)
        {
            r.rateStart = 0;
        },
        [] (R& r)
        {
            r.rateEnd = 8;
        },
        [] (R& r)
        {
            r.smooth = true;
        },
        [] (R& r)
        {
            r.rateCurve = 0.9f;
        },
        [] (R& r)
        {
            r.swing = 0.7f;
        },
        [] (R& r)
        {
            r.humanize = 0.9f;
        },
        [] (R& r)
        {
            r.gap = 3;
        },
        [] (R& r)
        {
            r.velStart = 0.8f;
        },
        [] (R& r)
        {
            r.velEnd = 0.5f;
        },
        [] (R& r)
        {
            r.velCurve = 0.1f;
        },
        [] (R& r)
        {
            r.accent = 0.9f;
        },
        [] (R& r)
        {
            r.pitchRise = -7.0f;
        },
        [] (R& r)
        {
            r.pitchCurve = 0.2f;
        },
        [] (R& r)
        {
            r.tighten = 0.9f;
        },
        [] (R& r)
        {
            r.spread = 0.9f;
        },
    };

    // Compares every field of every hit exactly, so a schedule that kept its old values or was
    // only resized fails.
    auto expectSchedule = [] (const EngineHarness& h, double bpm, int which)
    {
        rk::HitArray expected{};
        ASSERT_EQ (h.engine->hitCount, rk::buildSchedule (h.settings.roll, bpm, expected)) << which;
        for (size_t i = 0; i < (size_t) h.engine->hitCount; ++i)
        {
            const auto& a = h.engine->hits[i];
            const auto& b = expected[i];
            ASSERT_TRUE (a.position == b.position && a.progress == b.progress && a.velocity == b.velocity && a.pitch == b.pitch
                         && a.decayScale == b.decayScale && a.pan == b.pan && a.period == b.period)
                << "change " << which << ", hit " << i;
        }
    };

    // The loop runs one step past the table. That last pass leaves the roll settings alone and
    // changes only the tempo.
    for (size_t c = 0; c <= std::size (changes); ++c)
    {
        EngineHarness h;
        // Humanize is set so that the tempo-only pass has positions that depend on the tempo.
        h.settings.roll.humanize = 0.5f;
        h.block (64, { noteOn (0) });
        if (c < std::size (changes))
            changes[c](h.settings.roll);
        else
            h.bpm = 87.0; // the tempo alone: humanised positions depend on it
        h.block (64);
        expectSchedule (h, h.bpm, (int) c);
    }
}

// --- Voice starts --------------------------------------------------------------------------------

namespace
{
// The fields a trigger derives from its start record.
void expectSameTrigger (const rk::Voice& actual, const rk::Voice& expected)
{
    // Compares the fields that a trigger derives from its start parameters. Frequencies are
    // compared relative to their size; the second tone adds a small absolute tolerance so that a
    // frequency of zero still compares.
    EXPECT_EQ (actual.model, expected.model);
    EXPECT_FLOAT_EQ (actual.velocityGain, expected.velocityGain);
    EXPECT_FLOAT_EQ (actual.panLeft, expected.panLeft);
    EXPECT_FLOAT_EQ (actual.panRight, expected.panRight);
    EXPECT_EQ (actual.body, expected.body);
    EXPECT_EQ (actual.snap, expected.snap);
    EXPECT_FLOAT_EQ (actual.synthGain, expected.synthGain);
    EXPECT_FLOAT_EQ (actual.sampleGain, expected.sampleGain);
    EXPECT_NEAR (actual.toneFreq[0], expected.toneFreq[0], expected.toneFreq[0] * 1e-5f);
    EXPECT_NEAR (actual.toneFreq[1], expected.toneFreq[1], expected.toneFreq[1] * 1e-5f + 1e-6f);
    EXPECT_FLOAT_EQ (actual.toneEnv.multiplier, expected.toneEnv.multiplier);
    EXPECT_FLOAT_EQ (actual.noiseEnv.multiplier, expected.noiseEnv.multiplier);
    EXPECT_NEAR (actual.filter1.a1, expected.filter1.a1, 1e-5f);
    EXPECT_NEAR (actual.filter2.a1, expected.filter2.a1, 1e-5f);
    EXPECT_EQ (actual.sample, expected.sample);
    EXPECT_NEAR (actual.sampleStep, expected.sampleStep, 1e-6);
}

// Deterministic stereo content of a chosen length and rate, so that sample gain and sampleStep can
// be checked.
rk::SampleData makeSample (int frames, double rate)
{
    rk::SampleData s;
    s.sampleRate = rate;
    s.left.resize ((size_t) frames);
    s.right.resize ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        s.left[(size_t) i] = 0.5f * std::sin (0.01f * (float) i);
        s.right[(size_t) i] = 0.5f * std::cos (0.013f * (float) i);
    }
    return s;
}
} // namespace

struct HitStartCase
{
    const char* name;
    rk::Settings settings;
    int note;
    float velocity;
    bool withSample;
    // The value the LFO is expected to have after the first 32-sample block.
    float lfoValue; // of the first chunk of the roll
};

void PrintTo (const HitStartCase& c, std::ostream* os) { *os << c.name; }

class EngineHitStart : public ::testing::TestWithParam<HitStartCase>
{
};

// The roll's first two hits trigger their voices with the start records that the settings, the hit,
// the note and the chunk's LFO value call for.
TEST_P (EngineHitStart, TriggersWithTheDerivedStartRecord)
{
    const auto c = GetParam();
    // Uses 32-sample blocks at 150 bpm; with the notes in the comment below, that makes the LFO
    // value after a block the one its hit used.
    EngineHarness h (48000.0, 32);
    h.settings = c.settings;
    h.bpm = 150.0;
    const auto sample = makeSample (4000, 44100.0);
    if (c.withSample)
        h.engine->sample = &sample;

    // 32-sample blocks from the note on line up with the chunks, so the LFO value after the block
    // in which a hit started is the one its voice was started with. The first chunk is at phase 0.
    // The voice is copied right away: a later hit may take the same voice again.
    std::vector<float> lfoAtStart;
    std::vector<rk::Voice> started;
    h.block (32, { noteOn (0, c.note, c.velocity) });
    EXPECT_FLOAT_EQ (h.engine->lfoValue(), c.lfoValue);

    // Collects the first two voice starts within one second, copying each voice as soon as it
    // appears.
    while (h.now < 48000)
    {
        if (h.starts.size() > started.size())
        {
            lfoAtStart.push_back (h.engine->lfoValue());
            started.push_back (h.voice (h.starts.back().voice));
        }

        if (started.size() == 2)
            break;

        h.block (32);
    }

    ASSERT_EQ (started.size(), 2u);

    rk::HitArray hits{};
    rk::buildSchedule (c.settings.roll, 150.0, hits);
    // These guard the case itself: the second hit must carry a pitch rise and a shortened decay,
    // so that both formulas are actually exercised.
    EXPECT_GT (hits[1].pitch, 0.0f);
    EXPECT_LT (hits[1].decayScale, 1.0f);

    // Both LFO slots add to the pitch depth when they target pitch, and other destinations add
    // nothing. For example, 0.25 + 0.125 = 0.375 at an LFO value of -1 shifts the pitch by 12 × -1
    // × 0.375 = -4.5 semitones.
    const float depth = (c.settings.lfoDest1 == rk::lfoPitch ? c.settings.lfoDepth1 : 0.0f)
                        + (c.settings.lfoDest2 == rk::lfoPitch ? c.settings.lfoDepth2 : 0.0f);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& hit = hits[i];
        rk::VoiceParams p;
        p.model = c.settings.model;
        // The pitch is tune plus the hit's rise, plus the key offset when tracking (67 - 60 = 7 in
        // the key-tracked case), plus the LFO shift.
        p.pitch = c.settings.tune + hit.pitch + (c.settings.keyTrack ? (float) (c.note - 60) : 0.0f)
                  + 12.0f * lfoAtStart[i] * depth;
        p.body = c.settings.body;
        p.snap = c.settings.snap;
        p.decay = c.settings.decay * hit.decayScale;
        p.color = c.settings.color;
        // The hit's velocity is scaled by the note's clamped square-root velocity; for example,
        // 0.3 gives about 0.548.
        p.velocity = hit.velocity * std::sqrt (std::min (std::max (c.velocity, 0.05f), 1.0f));
        p.pan = hit.pan;
        // Levels are converted from dB to gain, with -59.9 dB and below meaning silence. So -60
        // and -59.95 give 0, and -6 dB gives about 0.501.
        p.synthGain = c.settings.synthLevel <= -59.9f ? 0.0f : std::pow (10.0f, c.settings.synthLevel / 20.0f);
        // The sample gain is zero whenever no sample is set, even at +3 dB.
        p.sampleGain = (!c.withSample || c.settings.sampleLevel <= -59.9f)
                           ? 0.0f
                           : std::pow (10.0f, c.settings.sampleLevel / 20.0f);

        rk::Voice expected;
        expected.sampleRate = 48000.0f;
        expected.trigger (p, c.withSample ? &sample : nullptr);

        SCOPED_TRACE (i);
        expectSameTrigger (started[i], expected);
    }
}

namespace
{
// Starts from the defaults with humanize off and spread at 0.8, then applies the case's own
// changes.
rk::Settings withTweaks (void (*tweak) (rk::Settings&))
{
    rk::Settings s;
    s.roll.humanize = 0.0f;
    s.roll.spread = 0.8f;
    tweak (s);
    return s;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Settings,
    EngineHitStart,
    ::testing::Values (
        HitStartCase{ "defaults", withTweaks ([] (rk::Settings&) {}), 60, 1.0f, false, 0.0f },
        HitStartCase{ "keyTrackedSoft",
                      withTweaks ([] (rk::Settings& s)
                                  {
                                      s.keyTrack = true;
                                      s.tune = -3.0f;
                                      s.model = 1;
                                  }),
                      67, 0.3f, false, 0.0f },
        HitStartCase{ "notKeyTracked", withTweaks ([] (rk::Settings& s)
                                                   {
                                                       s.model = 5;
                                                   }),
                      84, 0.8f, false, 0.0f },
        HitStartCase{ "synthOffSampleOn", withTweaks ([] (rk::Settings& s)
                                                      {
                                                          s.synthLevel = -60.0f;
                                                          s.sampleLevel = -6.0f;
                                                          s.decay = 0.2f;
                                                      }),
                      60, 1.0f, true, 0.0f },
        HitStartCase{ "sampleLevelSilent", withTweaks ([] (rk::Settings& s)
                                                       {
                                                           s.sampleLevel = -59.95f;
                                                           s.synthLevel = 4.0f;
                                                       }),
                      60, 1.0f, true, 0.0f },
        HitStartCase{ "sampleLevelWithoutSample", withTweaks ([] (rk::Settings& s)
                                                              {
                                                                  s.sampleLevel = 3.0f;
                                                              }),
                      60, 1.0f, false, 0.0f },
        HitStartCase{ "lfoPitchBothSlots", withTweaks ([] (rk::Settings& s)
                                                       {
                                                           s.lfoShape = 2; // saw up starts at -1
                                                           s.lfoDest1 = rk::lfoPitch;
                                                           s.lfoDepth1 = 0.25f;
                                                           s.lfoDest2 = rk::lfoPitch;
                                                           s.lfoDepth2 = 0.125f;
                                                       }),
                      60, 1.0f, false, -1.0f },
        HitStartCase{ "lfoOnOtherTarget", withTweaks ([] (rk::Settings& s)
                                                      {
                                                          // Only slot 2 targets pitch here, so the first hit
                                                          // is shifted by 12 × 1 × 0.5 = +6 semitones.
                                                          s.lfoShape = 3; // saw down starts at +1
                                                          s.lfoDest1 = rk::lfoFilter;
                                                          s.lfoDepth1 = 1.0f;
                                                          s.lfoDest2 = rk::lfoPitch;
                                                          s.lfoDepth2 = 0.5f;
                                                      }),
                      60, 1.0f, false, 1.0f }),
    [] (const auto& info)
    {
        return std::string (info.param.name);
    });

// A one-shot hit takes the next voice (voice 1, since the roll's first hit holds voice 0). It uses
// tune alone for pitch, the raw velocity and the unscaled decay, ignoring key tracking, the LFO
// and the schedule. The roll, the note state and the LFO phase are left untouched.
TEST (Engine, OneShotHitStartsACentredHitAndLeavesTheRollAlone)
{
    EngineHarness h;
    h.settings.keyTrack = true;
    h.settings.tune = 2.0f;
    h.settings.lfoShape = 3;
    h.settings.lfoDest1 = rk::lfoPitch;
    h.settings.lfoDepth1 = 1.0f;
    h.block (64, { noteOn (0, 72, 0.5f) });
    const bool playing = h.engine->playing;
    const double rollPosition = h.engine->rollPosition;
    const double lfoPhase = h.engine->lfo.lfoPhase;

    h.engine->oneShotHit (h.settings, 0.9f);

    EXPECT_TRUE (h.voice (1).active);
    EXPECT_EQ (h.voice (1).samplesSinceTrigger, 0);
    EXPECT_EQ (h.engine->playing, playing);
    EXPECT_EQ (h.engine->rollPosition, rollPosition);
    EXPECT_EQ (h.engine->heldNote, 72);
    EXPECT_EQ (h.engine->keyOffset, 12);
    // The note velocity from the earlier note-on, sqrt (0.5), stays as it was.
    EXPECT_EQ (h.engine->noteVelocity, std::sqrt (0.5f));
    EXPECT_EQ (h.engine->lfo.lfoPhase, lfoPhase);

    rk::VoiceParams p;
    p.pitch = 2.0f;
    p.velocity = 0.9f;
    p.decay = h.settings.decay;
    rk::Voice expected;
    expected.trigger (p, nullptr);
    expectSameTrigger (h.voice (1), expected);
}

// --- Voice allocation ----------------------------------------------------------------------------

namespace
{
// Triggers a voice with default parameters, then overrides its gain and envelope levels so each
// test controls how loud the voice counts.
void makeSounding (rk::Voice& v, float velocityGain, float tone, float noise)
{
    v.trigger (rk::VoiceParams{}, nullptr);
    v.velocityGain = velocityGain;
    v.toneEnv.level = tone;
    v.noiseEnv.level = noise;
}
} // namespace

// Allocation returns the lowest inactive index: 0 on a fresh engine, and 9 when only voices 9 and
// 20 are free.
TEST (EngineAllocation, TakesTheFirstInactiveVoice)
{
    auto engine = std::make_unique<rk::Engine>();
    EXPECT_EQ (engine->allocateVoice(), 0);

    for (int k = 0; k < rk::Engine::numVoices; ++k)
        makeSounding (engine->voices[(size_t) k], 0.001f, 0.001f, 0.001f);

    engine->voices[20].active = false;
    engine->voices[9].active = false;
    EXPECT_EQ (engine->allocateVoice(), 9);
}

struct StealCase
{
    std::vector<std::array<float, 4>> voices; // index, velocity gain, tone level, noise level
    int expected;
};

void PrintTo (const StealCase& c, std::ostream* os) { *os << "quietest " << c.expected; }

class EngineStealing : public ::testing::TestWithParam<StealCase>
{
};

// Every voice is busy at gain 1 with envelope levels 0.5, and the listed voices are made quieter.
// The test then checks that a one-shot hit lands on the chosen voice with gain 0.7 raised to the
// power 1.3.
TEST_P (EngineStealing, TakesTheQuietestVoiceWhenAllAreBusy)
{
    auto engine = std::make_unique<rk::Engine>();
    for (auto& v : engine->voices)
        makeSounding (v, 1.0f, 0.5f, 0.5f);
    for (const auto& v : GetParam().voices)
        makeSounding (engine->voices[(size_t) v[0]], v[1], v[2], v[3]);

    EXPECT_EQ (engine->allocateVoice(), GetParam().expected);

    rk::Settings settings;
    engine->oneShotHit (settings, 0.7f);
    const auto& stolen = engine->voices[(size_t) GetParam().expected];
    EXPECT_EQ (stolen.samplesSinceTrigger, 0);
    EXPECT_FLOAT_EQ (stolen.velocityGain, std::pow (0.7f, 1.3f));
}

// The expectations fit a loudness of velocity gain times the larger envelope level. For example,
// voice 5 gives 0.1 × 0.9 = 0.09 against voice 6 at 0.5 × 0.1 = 0.05; voices 0 and 1 tie at 0.06,
// so the lower index wins. With no changes, all voices tie and voice 0 is chosen.
INSTANTIATE_TEST_SUITE_P (
    Pools,
    EngineStealing,
    ::testing::Values (StealCase{ { { 17, 0.2f, 0.1f, 0.1f } }, 17 },
                       StealCase{ { { 3, 0.2f, 0.1f, 0.1f }, { 20, 0.2f, 0.1f, 0.1f } }, 3 }, // tie: lower index
                       StealCase{ { { 5, 0.1f, 0.9f, 0.0f }, { 6, 0.5f, 0.1f, 0.1f } }, 6 },  // louder envelope counts
                       StealCase{ { { 8, 0.1f, 0.0f, 0.9f }, { 31, 0.5f, 0.1f, 0.1f } }, 31 },
                       StealCase{ { { 0, 0.3f, 0.2f, 0.2f }, { 1, 0.3f, 0.2f, 0.1f } }, 0 },
                       StealCase{ {}, 0 }));

// A dense roll with long decays keeps more than 32 hits ringing: no hit is dropped.
TEST (EngineAllocation, DenseRollsStealInsteadOfDroppingHits)
{
    // At 400 bpm and 48000 Hz, a quarter is 7200 samples. The hits here come every 450 samples,
    // faster than 32 long-decaying voices can free up.
    EngineHarness h (48000.0, 64);
    h.bpm = 400.0;
    h.settings.roll.rateStart = 8;
    h.settings.roll.rateEnd = 8;
    h.settings.roll.tighten = 0.0f;
    h.settings.decay = 1.0f;
    h.block (64, { noteOn (0) });
    h.runUntil (48000, 64);

    int active = 0;
    for (int k = 0; k < rk::Engine::numVoices; ++k)
        active += h.voice (k).active ? 1 : 0;

    // Every voice is still sounding, so every later hit had to steal a voice.
    EXPECT_EQ (active, rk::Engine::numVoices);
    EXPECT_EQ (h.starts.size(), 107u); // every 450 samples in one second: 0 .. 47700
    EXPECT_EQ (h.starts.back().sample, 47700);
}

// --- Rendering -----------------------------------------------------------------------------------

TEST (Engine, RenderVoicesAddsEveryVoiceInPoolOrder)
{
    // The last two arguments are a start and an end sample: (10, 10) and (20, 5) render nothing,
    // and (10, 50) renders 40 samples from index 10. Voices add into the buffers, in pool order,
    // on top of what is already there.
    auto engine = std::make_unique<rk::Engine>();
    rk::VoiceParams p;
    engine->voices[4].trigger (p, nullptr);
    p.model = 3;
    p.pan = 0.5f;
    engine->voices[11].trigger (p, nullptr);

    auto copy4 = engine->voices[4];
    auto copy11 = engine->voices[11];

    std::vector<float> left (64, 0.25f), right (64, -0.25f);
    engine->renderVoices (left.data(), right.data(), 10, 10);
    engine->renderVoices (left.data(), right.data(), 20, 5);
    EXPECT_EQ (engine->voices[4].samplesSinceTrigger, 0);
    EXPECT_EQ (left[10], 0.25f);

    engine->renderVoices (left.data(), right.data(), 10, 50);

    std::vector<float> expectedLeft (64, 0.25f), expectedRight (64, -0.25f);
    // The copies render in the same order, 4 then 11, so the float sums match bit for bit.
    copy4.render (expectedLeft.data() + 10, expectedRight.data() + 10, 40);
    copy11.render (expectedLeft.data() + 10, expectedRight.data() + 10, 40);

    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
    EXPECT_NE (left[30], 0.25f);
    EXPECT_EQ (engine->voices[11].samplesSinceTrigger, 40);
}

// Two runs with the same settings and blocks must match exactly. Humanize and crush are on, so the
// output that depends on them is compared too.
TEST (Engine, SampleOutputIsBitIdenticalForIdenticalInput)
{
    auto run = [] (int blockSize)
    {
        EngineHarness h (44100.0, 512);
        h.settings.roll.humanize = 0.4f;
        h.settings.crush = 0.3f;
        std::vector<float> out;
        h.block (blockSize, { noteOn (3) });
        for (int i = 0; i < 200; ++i)
        {
            h.block (blockSize);
            out.insert (out.end(), h.left.begin(), h.left.begin() + blockSize);
        }
        return out;
    };

    EXPECT_EQ (run (256), run (256));
}

// Each roll starts its LFO cycle at the note's own sample.
TEST (Engine, NoteOnRestartsTheLfoCycleAtItsSample)
{
    // With a free-running 1 Hz LFO, the phase is in cycles: 812 samples give 812 / 48000. A
    // note-on restarts the phase at its own sample, so offset 200 leaves 312 / 48000 at the end of
    // the block.
    for (int offset : { 0, 5, 200 })
    {
        EngineHarness h (48000.0, 512);
        h.settings.lfoSync = false;
        h.settings.lfoHz = 1.0f;
        h.block (512);
        h.block (300);
        ASSERT_NEAR (h.engine->lfo.lfoPhase, 812.0 / 48000.0, 1e-9);

        h.block (512, { noteOn (offset) });
        EXPECT_NEAR (h.engine->lfo.lfoPhase, (512 - offset) / 48000.0, 1e-9) << "note at " << offset;
    }
}
