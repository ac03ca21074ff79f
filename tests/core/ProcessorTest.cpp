/*
 * Tests RudikoProcessor through its public face, reaching into the engine through
 * RudikoProcessorProbe only where a check needs what the audio thread holds. Rig prepares a
 * processor at 48 kHz with 512-sample blocks and attaches a FixedPlayHead. Each test sets the play
 * head's tempo, position and transport fields before calling block(), so each processBlock reads
 * the host state the test chose. setPlain and midiOf turn plain parameter values and (message,
 * offset) pairs into the forms the processor takes. Each test checks one rule of bus layout,
 * tempo, MIDI handling, request flags or output channels.
 */
#include "PluginProcessor.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Reports exactly the fields a test set. An empty Optional reports that value as absent, which is
// how a test acts as a host that gives no tempo or position.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool isPlaying = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
        return info;
    }
};

// Converts the plain value (decibels, hertz, choice index) into the parameter's 0..1 range first,
// so tests can write values in the parameter's own units. The id must exist in the processor's
// parameter tree, because a null parameter is dereferenced.
void setPlain (RudikoProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

struct Rig
{
    RudikoProcessor processor;
    FixedPlayHead head;

    // prepareToPlay runs before any processBlock. The play head is attached once, so every later
    // block queries this rig's head.
    Rig()
    {
        processor.prepareToPlay (48000.0, 512);
        processor.setPlayHead (&head);
    }

    // Clears the buffer so any nonzero output came from the processor, and returns it so the test
    // can inspect the rendered samples. The MIDI buffer is taken by value, so the caller never
    // sees what the processor does to it.
    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int samples = 512, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();
        processor.processBlock (buffer, midi);
        return buffer;
    }
};

juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::MidiBuffer midi;
    for (const auto& [m, offset] : messages)
        midi.addEvent (m, offset);
    return midi;
}
} // namespace

TEST (Processor, AcceptsOnlyAStereoOutput)
{
    RudikoProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout));
    // An empty layout, with no output bus at all, is refused just like mono.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTailLengthSeconds(), 6.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
}

// Without the plug-in's entry point nothing opens a window; with it, the editor gets this processor.
TEST (Processor, OpensTheEditorTheEntryPointNames)
{
    RudikoProcessor processor;
    // Saves the static factory so it can be restored at the end, leaving other tests in the same
    // run unaffected.
    const auto previous = RudikoProcessor::editorFactory;

    RudikoProcessor::editorFactory = nullptr;
    EXPECT_EQ (processor.createEditor(), nullptr);

    // The lambda captures nothing, so it records the processor it was given through this static.
    static RudikoProcessor* askedFor = nullptr;
    RudikoProcessor::editorFactory = [] (RudikoProcessor& p) -> juce::AudioProcessorEditor*
    {
        askedFor = &p;
        return nullptr;
    };
    processor.createEditor();
    EXPECT_EQ (askedFor, &processor);

    RudikoProcessor::editorFactory = previous;
}

TEST (Processor, TempoFromTheHostIsLimitedAndNonFiniteIgnored)
{
    Rig rig;
    // An empty bpm means the host reports no tempo, and the processor then publishes 124.
    rig.head.bpm = {};
    rig.block();
    EXPECT_EQ (rig.processor.hostTempo.load(), 124.0f) << "no tempo reported yet";

    // The cases run in order on one rig: 10 is raised to 20 and 500 is lowered to 400. NaN and
    // both infinities leave the previous 400 in place. The final 90 shows that a finite tempo is
    // taken again after the non-finite ones.
    const std::pair<double, float> cases[]{
        { 128.0, 128.0f },
        { 10.0, 20.0f },
        { 500.0, 400.0f },
        { std::numeric_limits<double>::quiet_NaN(), 400.0f }, // keeps the last good value
        { std::numeric_limits<double>::infinity(), 400.0f },
        { -std::numeric_limits<double>::infinity(), 400.0f },
        { 90.0, 90.0f },
    };
    for (const auto& [reported, published] : cases)
    {
        rig.head.bpm = reported;
        rig.block();
        EXPECT_EQ (rig.processor.hostTempo.load(), published) << reported;
    }
}

TEST (Processor, NonFiniteHostPositionNeverEngagesLoop)
{
    Rig rig;
    // A plain value of 1 for "trigger" turns on loop mode in the settings snapshot.
    setPlain (rig.processor, "trigger", 1);
    rig.head.isPlaying = true;
    // The transport is playing but the position is NaN. The loop must stay off, and every output
    // sample must be finite.
    rig.head.ppq = std::numeric_limits<double>::quiet_NaN();
    const auto out = rig.block();
    EXPECT_FALSE (rig.processor.playing.load());
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    // A finite position of 3 engages the loop, and the published play position has already moved
    // past 3 by the end of the block.
    rig.head.ppq = 3.0;
    rig.block();
    EXPECT_TRUE (rig.processor.playing.load());
    EXPECT_GT (rig.processor.playPosition.load(), 3.0f);
}

TEST (Processor, NotesStartAndStopRolls)
{
    Rig rig;
    rig.block (midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10 } }));
    EXPECT_TRUE (rig.processor.playing.load());
    // heldNote records the note number of the note-on that started the roll.
    EXPECT_EQ (RudikoProcessorProbe::engine (rig.processor).heldNote, 60);

    // a note-on with velocity 0 is a note-off
    rig.block (midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 5 } }));
    EXPECT_FALSE (rig.processor.playing.load());

    // controller 123 on any channel stops a latched roll
    setPlain (rig.processor, "latch", 1);
    // With latch on, the note-off on channel 3 leaves the roll playing.
    rig.block (midiOf ({ { juce::MidiMessage::noteOn (3, 62, (juce::uint8) 127), 0 } }));
    rig.block (midiOf ({ { juce::MidiMessage::noteOff (3, 62), 0 } }));
    EXPECT_TRUE (rig.processor.playing.load()) << "latched";
    rig.block (midiOf ({ { juce::MidiMessage::allNotesOff (16), 0 } }));
    EXPECT_FALSE (rig.processor.playing.load());

    // controller 120 too
    rig.block (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }));
    rig.block (midiOf ({ { juce::MidiMessage::allSoundOff (2), 0 } }));
    EXPECT_FALSE (rig.processor.playing.load());
}

TEST (Processor, NoteVelocityAndMidiIsConsumed)
{
    Rig rig;
    // The controller event at offset 3 is not a note, yet it is still removed from the buffer.
    auto midi = midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0 }, { juce::MidiMessage::controllerEvent (1, 7, 100), 3 } });
    juce::AudioBuffer<float> buffer (2, 256);
    rig.processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()) << "the instrument outputs no MIDI";
    // Velocity 127 maps to 1.0.
    EXPECT_FLOAT_EQ (RudikoProcessorProbe::engine (rig.processor).noteVelocity, 1.0f);
}

TEST (Processor, AtMost256EventsPerBlock)
{
    Rig rig;
    juce::MidiBuffer midi;
    for (int i = 0; i < 300; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);
    // Only the first 256 of the 300 note-ons are handled, so the last one handled is index 255,
    // which is note 255 % 128 = 127.
    rig.block (midi);
    EXPECT_EQ (RudikoProcessorProbe::engine (rig.processor).heldNote, 255 % 128);

    // A pending preview uses one of the 256 slots, leaving 255 for MIDI. The last note handled is
    // then index 254, which is note 126.
    rig.processor.previewRequest = 1; // takes the first slot
    juce::MidiBuffer more;
    for (int i = 0; i < 300; ++i)
        more.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);
    rig.block (more);
    EXPECT_EQ (RudikoProcessorProbe::engine (rig.processor).heldNote, 254 % 128);
}

TEST (Processor, PreviewRequestsPlayAndStop)
{
    Rig rig;
    // Request 1 starts a latched roll on note 60 and is reset to 0 once taken. Request 2 stops the
    // roll.
    rig.processor.previewRequest = 1;
    rig.block();
    EXPECT_TRUE (rig.processor.playing.load());
    EXPECT_TRUE (RudikoProcessorProbe::engine (rig.processor).latched) << "the play button's roll is latched";
    EXPECT_EQ (RudikoProcessorProbe::engine (rig.processor).heldNote, 60);
    EXPECT_EQ (rig.processor.previewRequest.load(), 0);

    rig.processor.previewRequest = 2;
    rig.block();
    EXPECT_FALSE (rig.processor.playing.load());
}

TEST (Processor, BlocksWithoutTwoChannelsOrSamplesOutputSilenceAndKeepRequests)
{
    Rig rig;
    // Neither request may be lost when a block cannot produce audio.
    rig.processor.previewRequest = 1;
    rig.processor.auditionRequest = 0.9f;

    juce::AudioBuffer<float> mono (1, 64);
    mono.applyGain (0.0f);
    mono.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // A one-channel block outputs silence and still empties the MIDI buffer. Its note-on does not
    // start a roll, and the preview request stays pending.
    rig.processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 3), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (rig.processor.playing.load());
    EXPECT_EQ (rig.processor.previewRequest.load(), 1);

    // A stereo block with zero samples also leaves the request pending.
    juce::AudioBuffer<float> none (2, 0);
    rig.processor.processBlock (none, midi);
    EXPECT_EQ (rig.processor.previewRequest.load(), 1);

    // The next normal stereo block takes both the preview and the audition request.
    rig.block();
    EXPECT_TRUE (rig.processor.playing.load());
    EXPECT_EQ (rig.processor.auditionRequest.load(), 0.0f);
}

TEST (Processor, ExtraOutputChannelsAreCleared)
{
    Rig rig;
    // Channels beyond the stereo pair are filled with 0.25 first, so zero magnitude shows the
    // processor cleared them.
    juce::AudioBuffer<float> buffer (4, 128);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 128; ++i)
            buffer.setSample (c, i, 0.25f);
    juce::MidiBuffer midi;
    rig.processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 128), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 128), 0.0f);
}

TEST (Processor, AuditionAddsOneHitOnTopOfTheRoll)
{
    Rig rig;
    // An audition of 0.9 produces sound within the block but leaves the playing flag off.
    rig.processor.auditionRequest = 0.9f;
    const auto out = rig.block();
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.001f);
    EXPECT_FALSE (rig.processor.playing.load()) << "an audition is not a roll";
}

TEST (Processor, NoteOnSoundsAtItsSample)
{
    Rig rig;
    setPlain (rig.processor, "filterType", 0);
    setPlain (rig.processor, "filterStart", 20000);
    setPlain (rig.processor, "filterEnd", 20000);
    // The note-on is at offset 100. The samples before it must be exactly zero and the four
    // samples from 100 on must be nonzero, so the sound starts at the note's own sample and not at
    // the start of the block.
    const auto out = rig.block (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 100 } }));
    EXPECT_EQ (out.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_GT (out.getMagnitude (0, 100, 4), 0.0f);
}
