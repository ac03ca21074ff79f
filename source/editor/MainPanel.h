#pragma once

#include "DragAudioButton.h"
#include "LfoScope.h"
#include "PillButton.h"
#include "SampleBrowser.h"
#include "Timeline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class RudikoProcessor;

// Everything the editor shows, on the fixed 1240 x 750 canvas: the header with the preset bar and
// the tempo, eight titled sections with the controls and views, and the status line.
class MainPanel : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    static constexpr int canvasWidth = 1240;
    static constexpr int canvasHeight = 750;

    explicit MainPanel (RudikoProcessor& processor);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Refreshes the views from the processor; once per editor timer tick.
    void tick();

    // Shows a message in the status line for 120 ticks.
    void showStatus (const juce::String& text);

    // Rebuilds the preset list and shows the current preset name.
    void refreshPresets();

    // Selects the preset delta places away in the list, wrapping, and loads it.
    void stepPreset (int delta);

    // Opens the save dialog; its Save stores the current settings under the typed name.
    void savePreset();
    void savePresetNamed (const juce::String& typed);

    // The preset box's change action: loads the selected preset.
    void loadSelectedPreset();

    // Sample files dropped on the editor are copied into the library and the last one loaded.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paintOverChildren (juce::Graphics&) override;

    struct Section
    {
        juce::String title;
        juce::Rectangle<int> bounds;
    };

    RudikoProcessor& processor;
    std::vector<std::unique_ptr<juce::Component>> controls;
    std::map<juce::String, juce::Component*> controlsById;
    Timeline timeline;
    LfoScope lfoScope;
    SampleBrowser browser;
    PillButton previewButton{ "PREVIEW" };
    PillButton prevButton{ "<" };
    PillButton nextButton{ ">" };
    PillButton saveButton{ "SAVE" };
    DragAudioButton dragButton;
    juce::ComboBox presetBox;
    juce::Array<juce::File> userPresets;
    std::vector<Section> sections;
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> statusArea;
    float shownBpm = 0.0f;
    bool dragHover = false;
    bool wasPlaying = false;
    juce::String status;
    int statusTicks = 0;
    int lastSampleCount = -1;
    int tickCount = 0; // for the browser's periodic rescan

    juce::Component::SafePointer<juce::AlertWindow> saveDialog; // while it is open

private:
    void knob (const char* id, const char* label, bool bipolar = false);
    void choice (const char* id, const char* label);
    void toggle (const char* id, const char* caption, const char* buttonText);
    void add (const char* id, std::unique_ptr<juce::Component> control);

    void paintBackdrop (juce::Graphics&);
    void paintHeader (juce::Graphics&);
    void paintTempo (juce::Graphics&);
    void paintSection (juce::Graphics&, const Section&);
    void paintStatus (juce::Graphics&);
    void connectPresetBar();

    juce::Image staticLayer; // backdrop, header without the tempo, sections
    float staticLayerScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
