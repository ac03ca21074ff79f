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

    // Opens the add-samples chooser.
    void choose();

    // The chooser's result: imports the files, loads the last one and reports the count.
    void addChosenFiles (const juce::Array<juce::File>& chosen);

    // Carries out the row menu's item for file: 1 load, 2 show in the file manager, 3 move to the Trash.
    void menuItemChosen (int result, const juce::File& file);

    // Back to the synth snare alone.
    void unload();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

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

    // The desktop, replaced by tests: the chooser's launch, the file manager and the Trash.
    std::function<void (juce::FileChooser&, std::function<void (const juce::Array<juce::File>&)>)> launchChooser;
    std::function<void (const juce::File&)> showInFileManager;
    std::function<void (const juce::File&)> openFolder;
    std::function<bool (const juce::File&)> moveToTrash;

    static const char* const showItemText; // the menu item's name for the platform's file manager

private:
    void connectActions();
};
