/*
 * Runs the plug-in's audio path. Each block first takes over any newly handed-over sample, then
 * reads the host transport and a parameter snapshot and turns button requests and MIDI into engine
 * events. The engine then renders both channels, and the position, LFO value and play state are
 * published through atomics. A 250 ms timer on the message thread frees samples the audio thread
 * has retired.
 */
#include "PluginProcessor.h"

#include "Denormals.h"

#include <cmath>

RudikoProcessor::RudikoProcessor() :
    juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "RudikoState", createParameterLayout())
{
    // plainValues is indexed like ParamId::all. Only the pointer of the parameter's own type ends
    // up non-null, since each dynamic_cast yields null for the other types.
    for (size_t i = 0; i < plainValues.size(); ++i)
    {
        auto* parameter = parameters.getParameter (ParamId::all[i]);
        jassert (parameter != nullptr);
        plainValues[i].asFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        plainValues[i].asChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        plainValues[i].asBool = dynamic_cast<juce::AudioParameterBool*> (parameter);
    }

    formatManager.registerBasicFormats();
    startTimer (250);
}

RudikoProcessor::~RudikoProcessor()
{
    // The timer stops first so no callback frees samples while the destructor does.
    stopTimer();
    freeRetiredSamples();
    delete pendingSample.exchange (nullptr);
    delete currentSample;
    currentSample = nullptr;
    // Keeps the engine from pointing at the sample just deleted.
    engine.sample = nullptr;
}

juce::AudioProcessorEditor* RudikoProcessor::createEditor()
{
    // Without a factory the host gets no editor, even though hasEditor returns true.
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

bool RudikoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void RudikoProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    engine.prepare (newSampleRate, maximumBlockSize);
    // Every prepare cuts all voices, then points the engine back at the sample the audio thread
    // already holds.
    engine.stopAllVoices();
    engine.sample = currentSample;
}

void RudikoProcessor::reset()
{
    engine.reset();
}

rk::Transport RudikoProcessor::readTransport() noexcept
{
    rk::Transport transport;
    auto* head = getPlayHead();
    // Without a play head or position the default transport is returned, and hostTempo keeps its
    // last value.
    if (head == nullptr)
        return transport;

    const auto position = head->getPosition();
    if (!position.hasValue())
        return transport;

    // A non-finite tempo or position is treated as none: the engine must never compute with NaN.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
        hostTempo.store (static_cast<float> (juce::jlimit (20.0, 400.0, *bpm)));

    // A host tempo of 500 bpm is stored as 400. playing is set only when the song position is
    // finite, otherwise it keeps its default.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        transport.ppqPosition = *ppq;
        transport.playing = position->getIsPlaying();
    }
    return transport;
}

int RudikoProcessor::collectEvents (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    int n = 0;
    // The exchange consumes each button press once. Request 1 queues a note-on for note 60 at full
    // velocity at offset 0, the only event with its last flag set. Request 2 queues a note -1
    // note-off, the same event that all-notes-off produces.
    switch (previewRequest.exchange (0))
    {
        case 1:
            events[0] = rk::Event{ 0, true, 60, 1.0f, true };
            n = 1;
            break;
        case 2:
            events[0] = rk::Event{ 0, false, -1, 0.0f, false };
            n = 1;
            break;
        default:
            break;
    }

    for (const auto metadata : midi)
    {
        // Stops once 256 events are held, dropping the rest of this block's MIDI.
        if (n > maxEvents - 1)
            break;

        const auto message = metadata.getMessage();
        // Offsets are clamped into the block, e.g. 600 in a 512-sample block becomes 511.
        const int offset = juce::jlimit (0, numSamples - 1, metadata.samplePosition);

        // isNoteOn (false) rejects velocity-zero note-ons, which isNoteOff (true) then counts as
        // note-offs.
        if (message.isNoteOn (false))
            events[static_cast<size_t> (n++)] = rk::Event{ offset, true, message.getNoteNumber(), message.getVelocity() / 127.0f, false };
        else if (message.isNoteOff (true))
            events[static_cast<size_t> (n++)] = rk::Event{ offset, false, message.getNoteNumber(), 0.0f, false };
        else if (message.isAllNotesOff() || message.isAllSoundOff())
            events[static_cast<size_t> (n++)] = rk::Event{ offset, false, -1, 0.0f, false };
    }
    return n;
}

void RudikoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    rk::ScopedNoDenormals noDenormals;

    // Runs before the early return below, so a handed-over sample is taken even on blocks that
    // render nothing.
    takeSampleHandOver();

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const int numSamples = buffer.getNumSamples();
    // With fewer than two channels or no samples, the block is silenced and its MIDI dropped;
    // preview and audition requests stay pending for the next block.
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        midi.clear();
        return;
    }

    const rk::Transport transport = readTransport();
    const rk::Settings settings = readSettings();
    const int numEvents = collectEvents (midi, numSamples);
    midi.clear();

    // Each audition is consumed once and reaches the engine before process, so it belongs to this
    // block.
    if (const float velocity = auditionRequest.exchange (0.0f); velocity > 0.0f)
        engine.oneShotHit (settings, velocity);

    // Writing through the channel pointers marks the buffer as not clear.
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    engine.process (left, right, numSamples, settings, hostTempo.load(), transport, events.data(), numEvents);

    // Published after process, so readers see the state at the end of this block.
    playPosition.store (static_cast<float> (engine.rollPosition));
    lfoValue.store (engine.lfoValue());
    playing.store (engine.playing);
}

void RudikoProcessor::timerCallback()
{
    // Frees, on the message thread, the samples the audio thread has retired since the last tick.
    freeRetiredSamples();
}
