#pragma once

#include "PillButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

// An on/off pill bound to one parameter, with an optional caption above.
class Toggle : public juce::Component
{
public:
    Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption,
            const juce::String& buttonText);

    void paint (juce::Graphics&) override;
    void resized() override;

    PillButton button;
    juce::String caption;
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;
};
