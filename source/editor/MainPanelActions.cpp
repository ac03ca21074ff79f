/*
 * Carries out the panel's preset-bar and file-drop actions. connectPresetBar wires the arrows, the
 * save button and the preset box to stepPreset, savePreset and loadSelectedPreset. These read and
 * write the processor's parameters and presetName through Presets and report through showStatus.
 * Dropped paths are filtered by sample extension and imported into the Library, and the last good
 * one is loaded into the processor and auditioned. dragHover is set on enter and cleared on exit
 * or drop, and while it is set paintOverChildren draws the drop overlay.
 */
#include "MainPanel.h"

#include "Library.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Presets.h"

namespace
{
// Stored into auditionRequest once a dropped sample has loaded.
constexpr float auditionVelocity = 0.9f;

// A dropped path the library takes: a file, not a folder, with a sample extension.
bool isAcceptedDrop (const juce::File& file)
{
    return file.hasFileExtension (Library::sampleExtensions) && !file.isDirectory();
}
} // namespace

MainPanel::~MainPanel()
{
    // An open save dialog paints with the editor's look-and-feel, which goes with the editor.
    delete saveDialog.getComponent();
}

//==============================================================================
// Preset bar.

void MainPanel::connectPresetBar()
{
    prevButton.onClick = [this]
    {
        stepPreset (-1);
    };
    nextButton.onClick = [this]
    {
        stepPreset (+1);
    };
    saveButton.onClick = [this]
    {
        savePreset();
    };
    presetBox.onChange = [this]
    {
        loadSelectedPreset();
    };
}

// Steps by position in the box rather than by id, because factory ids run from 1 and user ids from
// 1000, so ids are not contiguous.
void MainPanel::stepPreset (int delta)
{
    juce::Array<int> ids;
    for (int i = 0; i < presetBox.getNumItems(); ++i)
        ids.add (presetBox.getItemId (i));
    const int n = ids.size();
    if (n == 0)
        return;

    const int selected = presetBox.getSelectedId();
    // With no selection (id 0), the position comes from matching item text against
    // processor.presetName; the last match wins, and no match leaves -1.
    int f = selected != 0 ? ids.indexOf (selected) : -1;
    if (selected == 0)
        for (int i = 0; i < n; ++i)
            if (presetBox.getItemText (i) == processor.presetName)
                f = i;

    // Adding n keeps the sum non-negative. With n = 5 and f = 0, delta = -1 gives ((-1) + 5 + 0) %
    // 5 = 4, wrapping to the end; with f = 4, delta = +1 gives 10 % 5 = 0. With no known position,
    // the first item is chosen.
    const int target = f < 0 ? 0 : ((delta % n) + n + f) % n;
    // A synchronous notification fires onChange, so loadSelectedPreset runs before this returns.
    presetBox.setSelectedId (ids[target], juce::sendNotificationSync);
}

void MainPanel::loadSelectedPreset()
{
    const int id = presetBox.getSelectedId();
    // Factory ids 1..numFactory map to factory index id - 1.
    if (id >= 1 && id <= Presets::numFactory)
    {
        Presets::loadFactory (processor.parameters, processor.presetName, id - 1);
    }
    else if (id >= 1000)
    {
        // A user id past the cached file list loads nothing and shows no message.
        if (id - 1000 >= userPresets.size())
            return;
        // An unreadable file changes nothing; the message then names the preset still in place.
        Presets::loadUserPreset (processor.parameters, processor.presetName, userPresets[id - 1000]);
    }
    else
    {
        // Id 0, or any id between the factory range and 1000, loads nothing and shows no message.
        return;
    }
    showStatus ("Preset: " + processor.presetName);
}

void MainPanel::savePreset()
{
    // saveDialog tracks this dialog so the destructor can delete it while it is still open.
    auto* dialog = new juce::AlertWindow ("Save preset", "Name your build-up:", juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addTextEditor ("name", processor.presetName, {});
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog = dialog;
    // The final true deletes the dialog once it is dismissed.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<MainPanel> (this), dialog] (int result)
                                 {
                                     // safe is null if the panel was destroyed meanwhile; result 1
                                     // is Save (Return), 0 is Cancel (Escape).
                                     if (safe == nullptr || result != 1)
                                         return;
                                     safe->savePresetNamed (dialog->getTextEditorContents ("name"));
                                 }),
                             true);
}

void MainPanel::savePresetNamed (const juce::String& typed)
{
    // An empty File means the save failed. processor.presetName is passed in, and the success
    // message reads it afterwards rather than the typed text.
    if (Presets::saveUserPreset (processor.parameters, processor.presetName, typed) == juce::File())
    {
        showStatus ("Couldn't save the preset");
        return;
    }
    // Rebuilds the list so the new file shows in the box.
    refreshPresets();
    showStatus ("Saved preset " + processor.presetName);
}

//==============================================================================
// File drop.

bool MainPanel::isInterestedInFileDrag (const juce::StringArray& paths)
{
    // One acceptable path is enough to take the drag; the rest are skipped in filesDropped.
    for (const auto& path : paths)
        if (isAcceptedDrop (juce::File (path)))
            return true;
    return false;
}

void MainPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void MainPanel::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void MainPanel::filesDropped (const juce::StringArray& paths, int, int)
{
    dragHover = false;
    repaint();

    int count = 0;
    juce::File lastGood;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (!isAcceptedDrop (file))
            continue;
        // Only imports whose result exists count, and lastGood keeps the dropped path, not the
        // library copy.
        if (Library::importSample (file).existsAsFile())
        {
            ++count;
            lastGood = file;
        }
    }

    // One message covers the whole drop. If nothing imported, the file has gone, or the load
    // fails, it reads as a failure even when count is above zero.
    if (lastGood != juce::File() && lastGood.existsAsFile() && processor.loadSample (lastGood, true))
    {
        processor.auditionRequest.store (auditionVelocity);
        // count includes lastGood: three imports give "Saved 3 samples, loaded" plus the last
        // name.
        showStatus (count > 1 ? "Saved " + juce::String (count) + " samples, loaded " + lastGood.getFileName()
                              : "Saved and loaded " + lastGood.getFileName());
    }
    else
    {
        showStatus ("Couldn't read that file");
    }
    // Refreshes even after a failed load, so imported files still appear.
    browser.refresh();
}

void MainPanel::paintOverChildren (juce::Graphics& g)
{
    if (!dragHover)
        return;
    // Inset 8 px on each side, clamped to zero on a panel smaller than 16 px.
    const juce::Rectangle<float> area (8.0f, 8.0f, (float) std::max (getWidth() - 16, 0), (float) std::max (getHeight() - 16, 0));
    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (area, 10.0f);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (area, 10.0f);
    const float dashes[] = { 8.0f, 6.0f };
    // An 8 px dash then a 6 px gap, turned into a path that is then filled.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (Theme::accent);
    g.fillPath (dashed);

    g.setColour (Theme::accentBright);
    g.setFont (Theme::font (20.0f, true).withExtraKerningFactor (0.16f));
    g.drawText ("DROP TO SAVE IN THE LIBRARY AND LOAD", area, juce::Justification::centred, true);
}
