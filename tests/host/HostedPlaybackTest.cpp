#include "HostedRudiko.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using hosted::TimedMidi;

// Settings under which two renders of the same roll stay bit-identical after one of them stops:
// the filter and the effect mixes no longer follow the roll's progress, and hits are not humanised.
void holdTheSweep (juce::AudioPluginInstance& plugin)
{
    const float sixtyHz = hosted::normalise (60.0f, 20.0f, 20000.0f, 0.25f);
    hosted::set (plugin, "filterStart", sixtyHz);
    hosted::set (plugin, "filterEnd", sixtyHz);
    hosted::set (plugin, "fxRise", 0.0f);
    hosted::set (plugin, "humanize", 0.0f);
}

// Without delay and reverb a stopped roll falls silent once its voices have decayed.
void dryOutput (juce::AudioPluginInstance& plugin)
{
    hosted::set (plugin, "delayMix", 0.0f);
    hosted::set (plugin, "reverbMix", 0.0f);
}

float peak (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    float p = 0.0f;
    for (int c = 0; c < 2; ++c)
        p = juce::jmax (p, buffer.getMagnitude (c, from, to - from));
    return p;
}

TEST (HostedPlayback, ANoteStartsTheFirstHitAtItsOwnSample)
{
    struct Case
    {
        int blockSize;
        int onset; // absolute sample of the note-on
    };
    const Case cases[] = {
        { 512, 100 },   // first block
        { 512, 612 },   // offset 100 of the second block
        { 64, 192 },    // first sample of the fourth block
        { 480, 959 },   // last sample of the second block
        { 1024, 2000 }, // inside a block, not on a chunk boundary
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("block ") + juce::String (c.blockSize) + ", onset " + juce::String (c.onset));
        auto silent = hosted::create (c.blockSize);
        auto played = hosted::create (c.blockSize);
        ASSERT_TRUE (silent != nullptr && played != nullptr);

        const int length = c.onset + 4800;
        const hosted::RenderOptions options{ c.blockSize };
        const auto reference = hosted::render (*silent, length, {}, options);
        const auto out = hosted::render (*played, length, { { c.onset, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, options);

        EXPECT_EQ (hosted::firstNonZero (reference), -1) << "an instance without notes is silent";
        EXPECT_EQ (hosted::firstDifference (out, reference), c.onset);
        EXPECT_EQ (hosted::firstNonZero (out), c.onset);
        // A default snare hit is loud within its first millisecond.
        EXPECT_GT (peak (out, c.onset, c.onset + 48), 0.01f);
    }
}

TEST (HostedPlayback, HitSpacingFollowsTheHostTempo)
{
    // The second hit of the default roll lies one quarter note after the first. Two renders of the
    // same roll, one of them released before that hit, part exactly where it sounds.
    struct Case
    {
        const char* name;
        bool playHead;
        std::optional<double> bpm;
        double quarterSamples;
    };
    const Case cases[] = {
        { "120 bpm", true, 120.0, 24000.0 },
        { "90 bpm", true, 90.0, 32000.0 },
        { "500 bpm is limited to 400", true, 500.0, 7200.0 },
        { "10 bpm is limited to 20", true, 10.0, 144000.0 },
        { "a play head without tempo means 124 bpm", true, std::nullopt, 48000.0 * 60.0 / 124.0 },
        { "no play head means 124 bpm", false, std::nullopt, 48000.0 * 60.0 / 124.0 },
    };

    constexpr int onset = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto held = hosted::create();
        auto released = hosted::create();
        ASSERT_TRUE (held != nullptr && released != nullptr);
        holdTheSweep (*held);
        holdTheSweep (*released);

        const int length = onset + static_cast<int> (c.quarterSamples) + 2000;
        const TimedMidi on{ onset, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) };
        const TimedMidi off{ onset + 1000, juce::MidiMessage::noteOff (1, 60) };

        hosted::TestPlayHead headA, headB;
        headA.bpm = headB.bpm = c.bpm;
        hosted::RenderOptions a, b;
        if (c.playHead)
        {
            a.playHead = &headA;
            b.playHead = &headB;
        }
        const auto whole = hosted::render (*held, length, { on }, a);
        const auto cut = hosted::render (*released, length, { on, off }, b);

        EXPECT_NEAR (hosted::firstDifference (whole, cut), onset + c.quarterSamples, 1.0);
    }
}

TEST (HostedPlayback, NoteOffsAndAllNotesOffStopTheRollAsLatchAllows)
{
    struct Case
    {
        const char* name;
        bool latch;
        juce::MidiMessage event;
        bool stops;
    };
    const Case cases[] = {
        { "note-off of the held note", false, juce::MidiMessage::noteOff (1, 60), true },
        { "note-on with velocity 0", false, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), true },
        { "note-off of another note", false, juce::MidiMessage::noteOff (1, 62), false },
        { "all notes off, unlatched", false, juce::MidiMessage::allNotesOff (1), true },
        { "latched, note-off of the held note", true, juce::MidiMessage::noteOff (1, 60), false },
        { "latched, all notes off", true, juce::MidiMessage::allNotesOff (1), true },
        { "latched, all notes off on channel 10", true, juce::MidiMessage::allNotesOff (10), true },
        { "latched, all sound off", true, juce::MidiMessage::allSoundOff (1), true },
        { "latched, another controller", true, juce::MidiMessage::controllerEvent (1, 7, 0), false },
    };

    constexpr int onset = 100;
    constexpr int eventAt = onset + 12000; // between the first two hits at 120 bpm
    constexpr int nextHit = onset + 24000;
    constexpr int length = 5 * 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reference = hosted::create();
        auto tested = hosted::create();
        ASSERT_TRUE (reference != nullptr && tested != nullptr);
        for (auto* plugin : { reference.get(), tested.get() })
        {
            holdTheSweep (*plugin);
            dryOutput (*plugin);
            hosted::set (*plugin, "latch", c.latch ? 1.0f : 0.0f);
        }

        hosted::TestPlayHead headA, headB;
        headA.bpm = headB.bpm = 120.0;
        hosted::RenderOptions a, b;
        a.playHead = &headA;
        b.playHead = &headB;
        const TimedMidi on{ onset, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) };
        const auto rolling = hosted::render (*reference, length, { on }, a);
        const auto out = hosted::render (*tested, length, { on, { eventAt, c.event } }, b);

        if (!c.stops)
        {
            EXPECT_EQ (hosted::firstDifference (rolling, out), -1);
            continue;
        }

        // Voices that sound ring on: the renders part only where the next hit would have come.
        EXPECT_NEAR (hosted::firstDifference (rolling, out), nextHit, 1.0);
        // After that nothing new starts; what is left decays away.
        const int late = eventAt + 2 * 48000;
        const double rollingLevel = hosted::rms (rolling, late, late + 48000);
        EXPECT_GT (rollingLevel, 0.01);
        EXPECT_LT (hosted::rms (out, late, late + 48000), rollingLevel * 1e-3);
    }
}

TEST (HostedPlayback, ANoteAfterAllNotesOffStartsARollAgain)
{
    auto stopped = hosted::create();
    auto restarted = hosted::create();
    ASSERT_TRUE (stopped != nullptr && restarted != nullptr);
    for (auto* plugin : { stopped.get(), restarted.get() })
        hosted::set (*plugin, "latch", 1.0f);

    constexpr int restart = 48000 + 300;
    const std::vector<TimedMidi> roll{ { 100, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                       { 12100, juce::MidiMessage::allNotesOff (1) } };
    auto again = roll;
    again.push_back ({ restart, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) });

    const auto out = hosted::render (*restarted, restart + 4800, again);
    EXPECT_EQ (hosted::firstDifference (hosted::render (*stopped, restart + 4800, roll), out), restart);
    EXPECT_GT (peak (out, restart, restart + 48), 0.01f);
}
} // namespace
