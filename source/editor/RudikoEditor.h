#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's window: the framework's generic editor on the instrument's 1240 x 750 canvas
// until the real panel lands.
class RudikoEditor : public juce::AudioProcessorEditor
{
public:
    explicit RudikoEditor (RudikoProcessor& processor);
    ~RudikoEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudikoEditor)
};
