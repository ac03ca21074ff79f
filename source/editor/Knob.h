#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary control bound to one parameter, with its caption above and its value text below.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
          bool bipolar);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String caption;
    juce::Slider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
