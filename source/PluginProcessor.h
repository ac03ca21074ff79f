#pragma once

#include "Engine.h"
#include "ParameterIds.h"
#include "SampleData.h"
#include "Settings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's audio processor. Threads: processBlock on the audio thread; sample loading,
// presets, state and the timer on the message thread. They meet only through single atomics.
//
// Its clients (the editor, presets, the offline render, the tools and tests) use the public face
// below, grouped by the thread each member is for. Everything else is the audio path's own.
class RudikoProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    RudikoProcessor();
    ~RudikoProcessor() override;

    // ---- Parameters: any thread --------------------------------------------------------------

    // The 53 host-visible parameters, in host order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Every parameter. Attachments and presets change values on the message thread; the audio
    // thread only reads them, through readSettings.
    juce::AudioProcessorValueTreeState parameters;

    // Snapshot of every parameter in its own units. Lock- and allocation-free; any thread.
    rk::Settings readSettings() const;

    // ---- Published by the audio thread after every block; read anywhere ----------------------

    std::atomic<float> hostTempo{ 124.0f };  // beats per minute, 20..400 (124 until the host reports one)
    std::atomic<float> playPosition{ 0.0f }; // quarter notes into the running roll
    std::atomic<float> lfoValue{ 0.0f };     // -1..1
    std::atomic<bool> playing{ false };      // a roll is in progress

    // ---- Requests: written on the message thread, consumed once per block by the audio thread -

    std::atomic<int> previewRequest{ 0 };       // the play button: 1 = start the build-up, 2 = stop it
    std::atomic<float> auditionRequest{ 0.0f }; // velocity of a one-hit audition, 0 = none

    // ---- Sample: message thread ------------------------------------------------------------------

    // Decodes at most the first 20 s and two channels of a file; null on any failure. Any non-audio thread.
    std::unique_ptr<rk::SampleData> readSample (const juce::File& file) const;

    // Decodes the file and hands it to the audio thread; false when it can't be read.
    bool loadSample (const juce::File& file, bool importToLibrary);

    // Forgets the sample.
    void clearSample();

    juce::String samplePath;             // full path of the loaded sample file, empty for none
    std::atomic<int> sampleVersion{ 0 }; // grows on every sample load or clear; the editor watches it

    // ---- Message thread: presets, state, render ------------------------------------------------

    juce::String presetName{ "Snare Rise 1" };

    // The rate of the last prepareToPlay, which the offline render renders at.
    double sampleRate = 48000.0;

    // ---- The framework's calls ------------------------------------------------------------------

    const juce::String getName() const override { return "Rudiko"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 6.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    // A new editor from editorFactory; null while none is set.
    juce::AudioProcessorEditor* createEditor() override;

    // Set by the plug-in's entry point (and by tests that open the window), so the render tool,
    // the benchmarks and the core tests link no editor code. Message thread.
    using EditorFactory = juce::AudioProcessorEditor* (*) (RudikoProcessor&);
    static inline EditorFactory editorFactory = nullptr;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    static constexpr int maxEvents = 256;
    static constexpr int retiredSlots = 16;

private:
    // Tests of the sample hand-over and the event path look at the internals through this.
    friend struct RudikoProcessorProbe;

    rk::Engine engine;

    // The sample hand-over: the message thread fills pendingSample or sets sampleClearRequested,
    // the audio thread takes them once per block.
    std::atomic<rk::SampleData*> pendingSample{ nullptr };
    std::atomic<bool> sampleClearRequested{ false };
    rk::SampleData* currentSample = nullptr; // audio thread only

    // Samples the audio thread let go of; the timer frees them. One producer (audio), one consumer (timer).
    juce::AbstractFifo retiredSamples{ retiredSlots };
    std::array<rk::SampleData*, retiredSlots> retiredSlotsData{};

    juce::AudioFormatManager formatManager;

    std::array<rk::Event, maxEvents> events{};

    void timerCallback() override;
    void takeSampleHandOver() noexcept;
    void freeRetiredSamples();
    rk::Transport readTransport() noexcept;
    int collectEvents (const juce::MidiBuffer& midi, int numSamples) noexcept;

    // The parameters' own plain values, looked up once so the audio thread does no string lookups.
    // Float parameters are read from the parameter itself: its plain value holds the default
    // exactly, where the tree's converted copy may be off by a rounding step on skewed ranges.
    // A toggle reads as the tree holds it: a host value of one half is already on.
    struct PlainValue
    {
        const juce::AudioParameterFloat* asFloat = nullptr;
        const juce::AudioParameterChoice* asChoice = nullptr;
        const juce::AudioParameterBool* asBool = nullptr;

        float get() const noexcept;
    };
    std::array<PlainValue, ParamId::count> plainValues{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudikoProcessor)
};
