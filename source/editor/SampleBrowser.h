#pragma once

#include "PillButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class RudikoProcessor;

// The sample library: a titled list of the samples folder with the loaded sample highlighted,
// and the buttons to add samples, open the folder and go back to the synth alone.
class SampleBrowser : public juce::Component, public juce::ListBoxModel
{
public:
    explicit SampleBrowser (RudikoProcessor& processor);
    ~SampleBrowser() override;

    // Rescans the samples folder.
    void refresh();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onStatus;

    RudikoProcessor& processor;
    juce::ListBox list;
    PillButton addButton{ "+ ADD" };
    PillButton folderButton{ "FOLDER" };
    PillButton synthButton{ "SYNTH" };
    juce::Array<juce::File> files;
    std::unique_ptr<juce::FileChooser> chooser;
    int lastSampleVersion = -1; // the processor's sampleVersion as last seen by the tick
};
