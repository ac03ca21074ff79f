/*
 * Wires the browser's buttons and desktop hooks, and carries out what they ask of the processor
 * and the library. Adding goes through an async file chooser whose callback holds a SafePointer;
 * it imports each chosen file, loads the last one and requests an audition. A plain row click
 * loads that row's file, while a popup-menu click opens a Load / Show / Trash menu handled by
 * menuItemChosen. The desktop hooks are std::function members set here to Desktop calls, and each
 * call site checks that the hook is set before calling it.
 */
#include "SampleBrowser.h"

#include "Desktop.h"
#include "Library.h"
#include "PluginProcessor.h"

namespace
{
// Stored into auditionRequest after a successful load, so the newly loaded sample sounds once.
constexpr float auditionVelocity = 0.9f;

// An empty path matches nothing; otherwise full paths are compared ignoring case.
bool isSameFile (const juce::File& file, const juce::String& path)
{
    return path.isNotEmpty() && file.getFullPathName().equalsIgnoreCase (path);
}
} // namespace

#if JUCE_MAC
const char* const SampleBrowser::showItemText = "Show in Finder";
#elif JUCE_WINDOWS
const char* const SampleBrowser::showItemText = "Show in Explorer";
#else
const char* const SampleBrowser::showItemText = "Show in File Manager";
#endif

void SampleBrowser::connectActions()
{
    // The hooks are plain members, so they can be reassigned after construction. All the desktop
    // work goes through them.
    launchChooser = [] (juce::FileChooser& fc, std::function<void (const juce::Array<juce::File>&)> handler)
    {
        Desktop::launchOpenFiles (fc, std::move (handler));
    };
    showInFileManager = [] (const juce::File& file)
    {
        Desktop::showInFileManagerAsync (file);
    };
    openFolder = [] (const juce::File& folder)
    {
        Desktop::openFolderAsync (folder);
    };
    moveToTrash = [] (const juce::File& file)
    {
        return Desktop::moveToTrash (file);
    };

    addButton.onClick = [this]
    {
        choose();
    };
    folderButton.onClick = [this]
    {
        if (openFolder)
            openFolder (Library::samplesFolder());
    };
    synthButton.onClick = [this]
    {
        unload();
        // The panel's tick sees the sample counter change and refreshes the list.
        if (onStatus)
            onStatus ("Sample unloaded: synth only");
    };
}

void SampleBrowser::unload()
{
    processor.clearSample();
}

void SampleBrowser::choose()
{
    // Held in a member, so the chooser outlives this call while its callback is pending. Calling
    // choose again replaces it.
    chooser = Desktop::makeChooser ("Add samples to the Rudiko library", Library::sampleWildcard);
    if (launchChooser)
        launchChooser (*chooser, [safe = juce::Component::SafePointer<SampleBrowser> (this)] (const juce::Array<juce::File>& chosen)
                       {
                           if (safe != nullptr)
                               safe->addChosenFiles (chosen);
                       });
}

void SampleBrowser::addChosenFiles (const juce::Array<juce::File>& chosen)
{
    // Only files whose import yields an existing file are counted. Failures are skipped without a
    // message.
    int added = 0;
    for (const auto& file : chosen)
        if (Library::importSample (file).existsAsFile())
            ++added;

    // The path as chosen: loadSample imports it again and gets the same library file.
    if (!chosen.isEmpty() && processor.loadSample (chosen.getLast(), true))
        processor.auditionRequest.store (auditionVelocity);

    // refresh shows the newly imported files. A status is sent only when at least one file was
    // added; for example, 3 gives "Added 3 samples". An empty selection loads nothing and reports
    // nothing.
    refresh();
    if (added != 0 && onStatus)
        onStatus ("Added " + juce::String (added) + " sample" + (added == 1 ? "" : "s") + " to the library");
}

void SampleBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= files.size())
        return;
    const auto file = files[row];

    // The platform's popup gesture opens the menu instead of loading. The file is captured by
    // value, so the callback acts on the clicked row even if the list is rescanned before it
    // fires.
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel()); // the menu opens in a window of its own
        menu.addItem (1, "Load");
        menu.addItem (2, showItemText);
        menu.addSeparator();
        menu.addItem (3, "Move to Trash");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&list),
                            [safe = juce::Component::SafePointer<SampleBrowser> (this), file] (int result)
                            {
                                if (safe != nullptr)
                                    safe->menuItemChosen (result, file);
                            });
        return;
    }

    // On success the sample is auditioned and its name reported; on failure the status says it
    // could not be read. The repaint moves the highlight either way.
    if (processor.loadSample (file, false))
    {
        processor.auditionRequest.store (auditionVelocity);
        if (onStatus)
            onStatus ("Loaded " + file.getFileName());
    }
    else if (onStatus)
    {
        onStatus ("Couldn't read " + file.getFileName());
    }
    list.repaint();
}

void SampleBrowser::menuItemChosen (int result, const juce::File& file)
{
    // The ids match the items added in listBoxItemClicked. Any other result, such as a dismissed
    // menu, does nothing.
    switch (result)
    {
        case 1:
            if (processor.loadSample (file, false))
                processor.auditionRequest.store (auditionVelocity);
            break;
        case 2:
            if (showInFileManager)
                showInFileManager (file);
            break;
        case 3:
            // The loaded sample is unloaded before its file is trashed. refresh runs whether the
            // move succeeded or not.
            if (isSameFile (file, processor.samplePath))
                unload();
            if (moveToTrash && moveToTrash (file) && onStatus)
                onStatus ("Moved " + file.getFileName() + " to the Trash");
            refresh();
            break;
        default:
            break;
    }
}
