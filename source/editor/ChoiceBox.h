#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A combo box bound to one choice parameter, with its caption above.
class ChoiceBox : public juce::Component
{
public:
    ChoiceBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox combo;
    juce::String caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};
