#pragma once

#include "LookAndFeel.h"
#include "MainPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class RudikoProcessor;

// The plug-in's window: the main panel on a 1240 x 750 canvas, scaled to the window, refreshed by
// a 33 ms timer.
class RudikoEditor : public juce::AudioProcessorEditor, public juce::DragAndDropContainer, public juce::Timer
{
public:
    explicit RudikoEditor (RudikoProcessor& processor);
    ~RudikoEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    RudikoLookAndFeel lookAndFeel;
    MainPanel panel;
    juce::TooltipWindow tooltips{ this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudikoEditor)
};
