#pragma once

#include "ParameterIds.h"
#include "Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class RudikoProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    RudikoProcessor();
    ~RudikoProcessor() override;

    // The 53 host-visible parameters, in host order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Snapshot of every parameter in its own units. Lock- and allocation-free; any thread.
    rk::Settings readSettings() const;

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
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> hostTempo { 124.0f };
    std::atomic<float> playPosition { 0.0f };
    std::atomic<float> lfoValue { 0.0f };
    std::atomic<bool> playing { false };

    juce::String presetName { "Snare Rise 1" };
    double sampleRate = 48000.0;

private:
    void timerCallback() override;

    // The parameters' own plain values, looked up once so the audio thread does no string lookups.
    // Float parameters are read from the parameter itself: its plain value holds the default
    // exactly, where the tree's converted copy may be off by a rounding step on skewed ranges.
    struct PlainValue
    {
        const juce::AudioParameterFloat* asFloat = nullptr;
        const juce::AudioParameterChoice* asChoice = nullptr;
        const juce::AudioProcessorParameter* asBool = nullptr;

        float get() const noexcept;
    };
    std::array<PlainValue, ParamId::count> plainValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudikoProcessor)
};
