#include "HostedRudiko.h"

#include <gtest/gtest.h>

namespace
{
using hosted::TimedMidi;

// "LOOP", a 2-bar roll with one hit on every quarter note, unhumanised, with a fixed filter, so
// hits sit exactly on the host's beats and two renders part only at a hit.
void loopOnQuarters (juce::AudioPluginInstance& plugin, bool loop = true)
{
    hosted::set (plugin, "trigger", loop ? 1.0f : 0.0f);
    hosted::set (plugin, "length", 1.0f / 4.0f);    // "2 BARS"
    hosted::set (plugin, "rateStart", 1.0f / 8.0f); // "1/4"
    hosted::set (plugin, "rateEnd", 1.0f / 8.0f);
    hosted::set (plugin, "humanize", 0.0f);
    const float sixtyHz = hosted::normalise (60.0f, 20.0f, 20000.0f, 0.25f);
    hosted::set (plugin, "filterStart", sixtyHz);
    hosted::set (plugin, "filterEnd", sixtyHz);
    hosted::set (plugin, "fxRise", 0.0f);
}

struct Transport
{
    double bpm;
    double startPpq;
    bool playing = true;
};

juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin,
                               Transport t,
                               int numSamples,
                               const std::vector<TimedMidi>& midi = {},
                               int stopHostAtSample = -1)
{
    hosted::TestPlayHead head;
    head.bpm = t.bpm;
    head.ppq = t.startPpq;
    head.playing = t.playing;
    hosted::RenderOptions options;
    options.playHead = &head;
    options.stopHostAtSample = stopHostAtSample;
    return hosted::render (plugin, numSamples, midi, options);
}

TEST (HostedTransport, LoopWithTheHostPlayingRollsOnTheHostsBeatsWithoutMidi)
{
    struct Case
    {
        double bpm, startPpq;
        int firstHit; // sample of the first whole quarter note after the start
    };
    const Case cases[] = {
        { 120.0, 37.5, 12000 },
        { 90.0, 37.5, 16000 },
        { 150.0, 5.25, 14400 },
        { 120.0, -0.5, 12000 }, // a pre-roll folds into the roll's length
        { 120.0, 8.0, 0 },      // a cycle starts right at the first sample
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm from quarter " + juce::String (c.startPpq));
        auto plugin = hosted::create();
        ASSERT_NE (plugin, nullptr);
        loopOnQuarters (*plugin);
        const auto out = play (*plugin, { c.bpm, c.startPpq }, c.firstHit + 4800);
        EXPECT_NEAR (hosted::firstNonZero (out), c.firstHit, 1.0);
    }
}

TEST (HostedTransport, WithoutAPlayingHostOrInMidiModeNothingSoundsByItself)
{
    struct Case
    {
        const char* name;
        bool loop, playing;
    };
    const Case cases[] = { { "LOOP, host stopped", true, false }, { "MIDI NOTE, host playing", false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = hosted::create();
        ASSERT_NE (plugin, nullptr);
        loopOnQuarters (*plugin, c.loop);
        EXPECT_EQ (hosted::firstNonZero (play (*plugin, { 120.0, 37.5, c.playing }, 48000)), -1);
    }
}

TEST (HostedTransport, LoopRestartsTheRollAtEveryMultipleOfItsLength)
{
    // From quarter 37.5 the 8-quarter roll plays its last hits at 38 and 39 and starts over at 40.
    // A second render whose host stops after 39 has no hit at 40: the two part exactly there.
    auto running = hosted::create();
    auto stopping = hosted::create();
    ASSERT_TRUE (running != nullptr && stopping != nullptr);
    loopOnQuarters (*running);
    loopOnQuarters (*stopping);

    const Transport t{ 120.0, 37.5 };
    const auto whole = play (*running, t, 72000);
    const auto stopped = play (*stopping, t, 72000, {}, 48000);
    EXPECT_NEAR (hosted::firstDifference (whole, stopped), 60000, 1.0);
}

TEST (HostedTransport, LoopIgnoresNotesAndAllNotesOffWhileTheHostPlays)
{
    auto plain = hosted::create();
    auto withMidi = hosted::create();
    ASSERT_TRUE (plain != nullptr && withMidi != nullptr);
    loopOnQuarters (*plain);
    loopOnQuarters (*withMidi);

    const Transport t{ 120.0, 37.5 };
    const std::vector<TimedMidi> midi{ { 5000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                       { 20000, juce::MidiMessage::noteOff (1, 60) },
                                       { 30000, juce::MidiMessage::allNotesOff (1) },
                                       { 40000, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 20) } };
    EXPECT_EQ (hosted::firstDifference (play (*plain, t, 72000), play (*withMidi, t, 72000, midi)), -1);
}

TEST (HostedTransport, WhenTheHostStopsNotesPlayAgain)
{
    auto stopped = hosted::create();
    auto noted = hosted::create();
    ASSERT_TRUE (stopped != nullptr && noted != nullptr);
    loopOnQuarters (*stopped);
    loopOnQuarters (*noted);

    constexpr int note = 60000 + 100;
    const Transport t{ 120.0, 37.5 };
    const auto a = play (*stopped, t, note + 4800, {}, 48000);
    const auto b = play (*noted, t, note + 4800, { { note, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, 48000);
    EXPECT_EQ (hosted::firstDifference (a, b), note);
}
} // namespace
