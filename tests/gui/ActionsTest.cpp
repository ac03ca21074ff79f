// The editor's actions: sample browser, file drop, preset bar and the render button, with the
// desktop (chooser, file manager, external drag) replaced where a test cannot drive it.
#include "../core/TestFiles.h"
#include "EditorFixture.h"
#include "Library.h"
#include "MidiExport.h"
#include "Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
// Builds a mouse event on c at position now, with the press at down. The event counts as a drag
// only when now differs from down. Both times are the present moment, the click count is one, and
// pressure and tilt are zero.
juce::MouseEvent mouseAt (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> down, juce::Point<float> now)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, now != down);
}

// A left-button press at (5, 5) that has not moved: a plain click for list rows.
juce::MouseEvent leftClick (juce::Component& c)
{
    return mouseAt (c, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { 5, 5 }, { 5, 5 });
}

// The same press with the right button, which list rows answer with a popup menu.
juce::MouseEvent rightClick (juce::Component& c)
{
    return mouseAt (c, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), { 5, 5 }, { 5, 5 });
}

// Writes a stereo 48 kHz sine to file, creating its folder first. At 0.05 radians per frame the
// tone is about 382 Hz. The default of 2000 frames lasts roughly 42 ms.
bool writeSample (const juce::File& file, int frames = 2000)
{
    file.getParentDirectory().createDirectory();
    return writeWav (file, 2, frames, 48000.0, [] (int, int i)
                     {
                         return 0.5f * std::sin (0.05f * (float) i);
                     });
}

// Pumps the message loop until done() holds, for at most about five seconds.
bool runUntil (const std::function<bool()>& done)
{
    // 250 rounds of at most 20 ms each give the five seconds. done() is checked once more at the
    // end, so a condition that becomes true during the last round still counts.
    for (int i = 0; i < 250 && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}

void saveSnapshot (const juce::Image& image, const char* name)
{
    // Snapshots go to a folder fixed at build time. They are kept for inspection and are never
    // compared by the test.
    const juce::File dir (RUDIKO_SNAPSHOT_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (juce::String (name) + ".png");
    // The old file is deleted first because a FileOutputStream on an existing file writes at its
    // end. A file that cannot be opened is skipped silently rather than failing the test.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

juce::Image paintComponent (juce::Component& c)
{
    // Uses at least 1×1 pixels, so a component that was never laid out still yields an image. The
    // image starts cleared to transparent.
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// A top-level window the framework opened beside the editor (a popup menu, a dialog).
template <typename Predicate>
juce::Component* findDesktopComponent (Predicate matches)
{
    // Returns the first desktop component that matches, in the desktop's own order, or nullptr
    // when none does.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && matches (*c))
            return c;
    return nullptr;
}
} // namespace

// Gives each test an editor on a processor. The browser's and the render button's status lines are
// collected in messages.
class ActionsFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        unsetenv ("XDG_DATA_HOME"); // the home trash goes under the test's own HOME
        EditorFixture::SetUp();
        // Every status text is appended to messages in order, so tests compare the whole sequence.
        panel().browser.onStatus = [this] (const juce::String& text)
        {
            messages.add (text);
        };
        // The render button shares the browser's handler, so both report into the same list.
        panel().dragButton.onStatus = panel().browser.onStatus;
    }

    SampleBrowser& browser() { return panel().browser; }
    juce::File samples() { return Library::samplesFolder(); }
    // A path under the test HOME's Desktop folder, outside the sample library, used as the source
    // for imports and drops.
    juce::File outside (const juce::String& name) { return home.getChildFile ("Desktop").getChildFile (name); }

    // File names of the browser's rows, in the order the list shows them.
    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (const auto& f : browser().files)
            names.add (f.getFileName());
        return names;
    }

    juce::StringArray messages; // what the browser and the render button reported
};

//==============================================================================
// Sample browser.

TEST_F (ActionsFixture, BrowserListsSampleFilesInNaturalOrderIgnoringOthers)
{
    // An empty or missing library gives no rows.
    browser().refresh();
    EXPECT_TRUE (browser().files.isEmpty());
    EXPECT_EQ (browser().getNumRows(), 0);

    // The contents "x" are not audio. Listing goes by extension alone, in any letter case, so
    // notes.txt and noext are left out.
    for (const char* name : { "kick.WAV", "notes.txt", "Snare 10.wav", "snare 2.aif", "b.FLAC", "noext" })
        samples().getChildFile (name).replaceWithText ("x");
    // A folder with an audio extension and a file inside a subfolder must both stay out of the
    // list.
    samples().getChildFile ("folder.wav").createDirectory();
    samples().getChildFile ("sub").createDirectory();
    samples().getChildFile ("sub/inner.wav").replaceWithText ("x");

    browser().refresh();
    // Natural, case-insensitive order: "snare 2" comes before "Snare 10", and "b.FLAC" comes
    // first.
    EXPECT_EQ (rowNames(), (juce::StringArray{ "b.FLAC", "kick.WAV", "snare 2.aif", "Snare 10.wav" }));
    EXPECT_EQ (browser().getNumRows(), 4);
}

TEST_F (ActionsFixture, ClickLoadsAndAuditionsOrSaysItCouldNotRead)
{
    ASSERT_TRUE (writeSample (samples().getChildFile ("a.wav")));
    samples().getChildFile ("broken.wav").replaceWithText ("not audio at all");
    browser().refresh();
    ASSERT_EQ (rowNames(), (juce::StringArray{ "a.wav", "broken.wav" }));

    browser().listBoxItemClicked (0, leftClick (browser().list));
    EXPECT_EQ (processor->samplePath, samples().getChildFile ("a.wav").getFullPathName());
    // exchange resets the request to zero, so each later check sees only the hits that happened
    // since.
    EXPECT_FLOAT_EQ (processor->auditionRequest.exchange (0.0f), 0.9f);

    // The loaded row again: loaded again, one more hit.
    browser().listBoxItemClicked (0, leftClick (browser().list));
    EXPECT_FLOAT_EQ (processor->auditionRequest.exchange (0.0f), 0.9f);

    browser().listBoxItemClicked (1, leftClick (browser().list));
    // An unreadable row leaves the loaded sample as it was and asks for no audition.
    EXPECT_EQ (processor->samplePath, samples().getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ (processor->auditionRequest.load(), 0.0f);

    browser().listBoxItemClicked (2, leftClick (browser().list)); // beyond the list: nothing
    // The row past the end added no message, so three clicks produced three lines.
    EXPECT_EQ (messages, (juce::StringArray{ "Loaded a.wav", "Loaded a.wav", "Couldn't read broken.wav" }));
}

TEST_F (ActionsFixture, LoadedRowIsHighlighted)
{
    ASSERT_TRUE (writeSample (samples().getChildFile ("a.wav")));
    ASSERT_TRUE (writeSample (samples().getChildFile ("b.wav")));
    browser().refresh();
    browser().listBoxItemClicked (1, leftClick (browser().list));

    // Paints one row at the list's 170×20 size into a transparent image, without selection
    // highlighting.
    const auto rowImage = [this] (int row)
    {
        juce::Image image (juce::Image::ARGB, 170, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        browser().paintListBoxItem (row, g, 170, 20, false);
        return image;
    };
    // The accent bar at x = 3..4 marks only the loaded row.
    EXPECT_EQ (rowImage (1).getPixelAt (3, 10), Theme::accent);
    // Alpha 0 means nothing was drawn there at all, not merely a different colour.
    EXPECT_EQ (rowImage (0).getPixelAt (3, 10).getAlpha(), 0);

    saveSnapshot (paintComponent (browser()), "browser-loaded-row");
}

TEST_F (ActionsFixture, PopupMenuOffersLoadShowAndTrash)
{
    ASSERT_TRUE (writeSample (samples().getChildFile ("a.wav")));
    browser().refresh();
    EXPECT_STREQ (SampleBrowser::showItemText, "Show in File Manager");

    // Without a desktop window the popup has nothing to open from.
    editor->setVisible (true);
    editor->addToDesktop (0);
    browser().listBoxItemClicked (0, rightClick (browser().list));
    auto* menu = findDesktopComponent ([] (juce::Component& c)
                                       {
                                           return c.getName() == "menu";
                                       });
    // If no window is named "menu", any desktop window other than the editor is taken to be the
    // popup.
    if (menu == nullptr)
        menu = findDesktopComponent ([this] (juce::Component& c)
                                     {
                                         return &c != editor.get();
                                     });
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (processor->samplePath.isEmpty()); // a popup click loads nothing by itself
    saveSnapshot (paintComponent (*menu), "browser-popup-menu");
    // The menu is closed before the editor leaves the desktop.
    juce::PopupMenu::dismissAllActiveMenus();
    runUntil ([]
              {
                  return juce::PopupMenu::dismissAllActiveMenus(), true;
              });
    editor->removeFromDesktop();
}

TEST_F (ActionsFixture, PopupMenuItems)
{
    const auto a = samples().getChildFile ("a.wav");
    ASSERT_TRUE (writeSample (a));
    browser().refresh();
    juce::Array<juce::File> shown;
    browser().showInFileManager = [&] (const juce::File& f)
    {
        shown.add (f);
    };

    // Item 1 loads and auditions, like a left click.
    browser().menuItemChosen (1, a);
    EXPECT_EQ (processor->samplePath, a.getFullPathName());
    EXPECT_FLOAT_EQ (processor->auditionRequest.exchange (0.0f), 0.9f);

    browser().menuItemChosen (2, a);
    EXPECT_EQ (shown, (juce::Array<juce::File>{ a }));

    // Item 0 is a dismissed menu: no message, and the file stays where it is.
    browser().menuItemChosen (0, a); // dismissed
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_TRUE (a.existsAsFile());
}

TEST_F (ActionsFixture, MovingTheLoadedSampleToTheTrashUnloadsIt)
{
    const auto a = samples().getChildFile ("a.wav");
    ASSERT_TRUE (writeSample (a));
    ASSERT_TRUE (writeSample (samples().getChildFile ("b.wav")));
    browser().refresh();
    ASSERT_TRUE (processor->loadSample (a, false));
    // sampleVersion must rise on unload, so anything that compares versions sees the change.
    const int version = processor->sampleVersion.load();

    // Item 3 is "move to trash". It goes through the real trash here because no hook replaces it.
    browser().menuItemChosen (3, a);

    EXPECT_TRUE (processor->samplePath.isEmpty());
    EXPECT_GT (processor->sampleVersion.load(), version);
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (rowNames(), (juce::StringArray{ "b.wav" }));
    const auto trash = home.getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/a.wav").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/a.wav.trashinfo").loadFileAsString().contains ("Path=/"));
    EXPECT_EQ (messages, (juce::StringArray{ "Moved a.wav to the Trash" }));
}

TEST_F (ActionsFixture, FailedTrashSaysNothingAndRefreshes)
{
    const auto a = samples().getChildFile ("a.wav");
    ASSERT_TRUE (writeSample (a));
    browser().refresh();
    // new.wav is written after the refresh, so it can only show up if the failed trash refreshes
    // the list anyway.
    writeSample (samples().getChildFile ("new.wav")); // appears at the refresh
    // The hook reports failure without touching the file.
    browser().moveToTrash = [] (const juce::File&)
    {
        return false;
    };
    browser().menuItemChosen (3, a);
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (rowNames(), (juce::StringArray{ "a.wav", "new.wav" }));
}

TEST_F (ActionsFixture, AddSamplesCountsImportsAndLoadsTheLastChosen)
{
    std::function<void (const juce::Array<juce::File>&)> handler;
    int launches = 0;
    // Captures the chooser's result handler instead of opening a dialog, so each case can feed its
    // own selection.
    browser().launchChooser = [&] (juce::FileChooser&, std::function<void (const juce::Array<juce::File>&)> h)
    {
        ++launches;
        handler = std::move (h);
    };

    const auto one = outside ("one.wav"), two = outside ("two.aiff"), inLibrary = samples().getChildFile ("lib.wav");
    ASSERT_TRUE (writeSample (one));
    ASSERT_TRUE (writeSample (inLibrary));
    {
        juce::AiffAudioFormat aiff;
        // The writer takes ownership of the stream once it exists. release runs after the null
        // check so a failed writer does not leave the stream owned twice. The writer's destructor
        // at the end of the block finishes the file.
        auto stream = std::make_unique<juce::FileOutputStream> (two);
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        stream.release();
        juce::AudioBuffer<float> b (2, 1000);
        b.clear();
        b.setSample (0, 10, 0.5f);
        w->writeFromAudioSampleBuffer (b, 0, 1000);
    }

    // The cases run in order and share the library. "one" re-imports a file that is already there,
    // and later cases keep the sample that case loaded.
    const struct
    {
        const char* name;
        juce::Array<juce::File> chosen;
        juce::StringArray messages;
        juce::String loaded; // file name of the loaded sample afterwards
    } cases[] = {
        { "three, one already in the library", { one, inLibrary, two }, { "Added 3 samples to the library" }, "two.aiff" },
        { "one", { one }, { "Added 1 sample to the library" }, "one.wav" },
        { "cancelled", {}, {}, "one.wav" },
        { "missing file counts not", { outside ("gone.wav") }, {}, "one.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        browser().choose();
        ASSERT_NE (browser().chooser, nullptr);
        ASSERT_TRUE (handler != nullptr);
        handler (c.chosen);
        EXPECT_EQ (messages, c.messages);
        EXPECT_EQ (juce::File (processor->samplePath).getFileName(), c.loaded);
        // The loaded path is always the library copy, never the file that was chosen.
        EXPECT_EQ (juce::File (processor->samplePath).getParentDirectory(), samples());
    }
    EXPECT_EQ (launches, 4);
    EXPECT_EQ (rowNames(), (juce::StringArray{ "lib.wav", "one.wav", "two.aiff" }));

    // The last chosen file cannot be decoded: the count is still reported, nothing new loads.
    messages.clear();
    const auto junk = outside ("junk.wav");
    junk.replaceWithText ("junk");
    browser().choose();
    handler ({ junk });
    EXPECT_EQ (messages, (juce::StringArray{ "Added 1 sample to the library" }));
    EXPECT_EQ (juce::File (processor->samplePath).getFileName(), "one.wav");
    // The undecodable file is still copied in and shown as a row.
    EXPECT_TRUE (rowNames().contains ("junk.wav"));
}

TEST_F (ActionsFixture, SynthAndFolderButtons)
{
    // With nothing loaded, the synth button still reports.
    click (browser().synthButton);
    EXPECT_EQ (messages, (juce::StringArray{ "Sample unloaded: synth only" }));

    const auto a = samples().getChildFile ("a.wav");
    ASSERT_TRUE (writeSample (a));
    ASSERT_TRUE (processor->loadSample (a, false));
    click (browser().synthButton);
    EXPECT_TRUE (processor->samplePath.isEmpty());

    juce::Array<juce::File> opened;
    // Replaces the desktop call that opens a folder, so the test can record which folder was asked
    // for.
    browser().openFolder = [&] (const juce::File& f)
    {
        opened.add (f);
    };
    click (browser().folderButton);
    EXPECT_EQ (opened, (juce::Array<juce::File>{ samples() }));
}

//==============================================================================
// File drop.

TEST_F (ActionsFixture, DropTable)
{
    // None of these files exist yet. writeSample creates the Desktop folder that the later writes
    // rely on.
    const auto a = outside ("a.wav"), b = outside ("b.aiff"), text = outside ("notes.txt"), damaged = outside ("damaged.wav");
    ASSERT_TRUE (writeSample (a, 1500));
    {
        juce::AiffAudioFormat aiff;
        auto stream = std::make_unique<juce::FileOutputStream> (b);
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        stream.release();
        // A mono 44.1 kHz file with a single impulse, so the drop must handle a format, channel
        // count and rate other than a.wav's.
        juce::AudioBuffer<float> buf (1, 500);
        buf.clear();
        buf.setSample (0, 3, 0.25f);
        w->writeFromAudioSampleBuffer (buf, 0, 500);
    }
    text.replaceWithText ("hello");
    damaged.replaceWithText ("RIFF but not really");
    const auto libraryFile = samples().getChildFile ("here.wav");

    // The cases share the library in order. Each library list is the state after that case's drop.
    const struct
    {
        const char* name;
        juce::StringArray dropped;
        bool interested;
        juce::String message;
        juce::String loaded; // file name in the library, "" = unchanged
        juce::StringArray library;
    } cases[] = {
        { "two files", { a.getFullPathName(), b.getFullPathName() }, true, "Saved 2 samples, loaded b.aiff", "b.aiff", { "a.wav", "b.aiff" } },
        { "one file", { a.getFullPathName() }, true, "Saved and loaded a.wav", "a.wav", { "a.wav", "b.aiff" } },
        { "with a text file", { a.getFullPathName(), text.getFullPathName() }, true, "Saved and loaded a.wav", "a.wav", { "a.wav", "b.aiff" } },
        { "only a text file", { text.getFullPathName() }, false, "Couldn't read that file", "", { "a.wav", "b.aiff" } },
        { "already in the library", { libraryFile.getFullPathName() }, true, "Saved and loaded here.wav", "here.wav", { "a.wav", "b.aiff", "here.wav" } },
        { "damaged wav", { damaged.getFullPathName() }, true, "Couldn't read that file", "", { "a.wav", "b.aiff", "damaged.wav", "here.wav" } },
        { "a folder", { home.getFullPathName() }, false, "Couldn't read that file", "", { "a.wav", "b.aiff", "damaged.wav", "here.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // here.wav is written inside the library only now, so earlier cases list it nowhere.
        if (juce::String (c.name) == "already in the library")
            ASSERT_TRUE (writeSample (libraryFile));
        const auto before = processor->samplePath;
        // Interest is decided before the drop. The damaged WAV passes on its extension and fails
        // only when it is read.
        EXPECT_EQ (panel().isInterestedInFileDrag (c.dropped), c.interested);
        panel().fileDragEnter (c.dropped, 10, 10);
        // Entering sets the hover even for drags the panel does not want. Dropping always clears
        // it.
        EXPECT_TRUE (panel().dragHover);
        panel().filesDropped (c.dropped, 10, 10);
        EXPECT_FALSE (panel().dragHover);
        EXPECT_EQ (panel().status, c.message);
        if (c.loaded.isEmpty())
            EXPECT_EQ (processor->samplePath, before);
        else
            EXPECT_EQ (processor->samplePath, samples().getChildFile (c.loaded).getFullPathName());
        EXPECT_EQ (rowNames(), c.library);
    }
    // An empty drag is never of interest.
    EXPECT_FALSE (panel().isInterestedInFileDrag ({}));
}

TEST_F (ActionsFixture, DragOverlayShowsWhileHoveringAndGoesOnExit)
{
    const juce::StringArray files{ outside ("a.wav").getFullPathName() };
    panel().fileDragEnter (files, 100, 100);
    EXPECT_TRUE (panel().dragHover);
    // snapshot comes from EditorFixture. The hovering image is compared with one taken after the
    // exit.
    const auto shown = snapshot (1);
    saveSnapshot (shown, "drop-overlay");
    panel().fileDragExit (files);
    EXPECT_FALSE (panel().dragHover);
    const auto gone = snapshot (1);

    // The dashed outline's first dash runs along the top edge at y = 8.
    EXPECT_EQ (shown.getPixelAt (20, 8), Theme::accent);
    EXPECT_NE (gone.getPixelAt (20, 8), Theme::accent);
}

//==============================================================================
// Preset bar.

TEST_F (ActionsFixture, PresetListWithUserPresetsAndTheirIds)
{
    for (const char* name : { "b 10", "B 9", "a" })
        Library::presetsFolder().getChildFile (juce::String (name) + Presets::presetExtension).replaceWithText ("<x/>");
    panel().refreshPresets();
    auto& box = panel().presetBox;
    // 15 items: the 12 factory presets and the 3 user files.
    ASSERT_EQ (box.getNumItems(), 15);
    for (int i = 0; i < 12; ++i)
    {
        // Factory items take IDs 1 to 12 in factory order.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), Presets::factory[(size_t) i].name);
    }
    const char* users[] = { "a", "B 9", "b 10" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (box.getItemText (12 + i), users[i]);
        // User items are numbered from 1000 in natural, case-insensitive name order: a, B 9, b 10.
        EXPECT_EQ (box.getItemId (12 + i), 1000 + i);
    }
    // Headings and the separator around the items.
    juce::StringArray layout;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // Separators become "---" and section headings are bracketed, so one string shows the
        // whole menu shape.
        layout.add (item.isSeparator ? juce::String ("---") : item.isSectionHeader ? "[" + item.text + "]"
                                                                                   : item.text);
    }
    EXPECT_EQ (layout.joinIntoString ("|"), "[FACTORY]|Snare Rise 1|Snare Rise 2|Snare Rise 3|Snare Rise 4|Snare Rise 5|"
                                            "Snare Rise 6|Snare Rise 7|Snare Rise 8|Snare Rise 9|Clap Rise 1|Rim Rise 1|"
                                            "Noise Rise 1|---|[YOURS]|a|B 9|b 10");
}

TEST_F (ActionsFixture, SteppingWrapsAndLoads)
{
    auto& box = panel().presetBox;
    // Without user presets, stepping wraps within the twelve factory items: down from the first
    // gives the last, and up from the last gives the first.
    const struct
    {
        const char* start;
        int delta;
        const char* expected;
    } cases[] = {
        { "Snare Rise 1", +1, "Snare Rise 2" },
        { "Snare Rise 1", -1, "Noise Rise 1" },
        { "Noise Rise 1", +1, "Snare Rise 1" },
        { "Snare Rise 5", -1, "Snare Rise 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.delta));
        processor->presetName = c.start;
        // tick lets the panel pick up presetName before stepping from it.
        tick();
        panel().stepPreset (c.delta);
        EXPECT_EQ (processor->presetName, c.expected);
        EXPECT_EQ (box.getText(), c.expected);
        EXPECT_EQ (panel().status, "Preset: " + juce::String (c.expected));
    }

    // "Snare Rise 5" really loaded: its LFO target B is set.
    processor->presetName = "Snare Rise 4";
    tick();
    panel().stepPreset (+1);
    EXPECT_EQ (processor->readSettings().lfoDest2, 1);
    // Stepping −3 from Snare Rise 5 lands on Snare Rise 2, whose lfoDest2 is 0 again. Loading a
    // preset replaces the earlier preset's setting.
    panel().stepPreset (-3); // to "Snare Rise 2": no trace of "Snare Rise 5"
    EXPECT_EQ (processor->presetName, "Snare Rise 2");
    EXPECT_EQ (processor->readSettings().lfoDest2, 0);

    // With user presets, "<" on the first item goes to the last user preset.
    Library::presetsFolder().getChildFile (juce::String ("zz") + Presets::presetExtension).replaceWithText ("<x/>");
    panel().refreshPresets();
    processor->presetName = "Snare Rise 1";
    tick();
    panel().stepPreset (-1);
    // 1000 is the first user ID. With only zz added, it is also the last user item.
    EXPECT_EQ (box.getSelectedId(), 1000);
}

TEST_F (ActionsFixture, ANameThatMatchesNothingStepsToTheFirstItem)
{
    processor->presetName = "Something Else";
    tick();
    // An unknown name selects nothing, and the box shows the name as plain text.
    EXPECT_EQ (panel().presetBox.getSelectedId(), 0);
    EXPECT_EQ (panel().presetBox.getText(), "Something Else");
    // An unmatched name steps to the first item whichever direction is taken, so −1 does not wrap
    // to the end.
    panel().stepPreset (-1);
    EXPECT_EQ (processor->presetName, "Snare Rise 1");
}

TEST_F (ActionsFixture, ComboBoxChoiceLoadsAndUnreadableUserFileKeepsTheName)
{
    auto& box = panel().presetBox;
    // ID 12 is the last factory item.
    box.setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (processor->presetName, "Noise Rise 1");
    EXPECT_EQ (panel().status, "Preset: Noise Rise 1");

    Library::presetsFolder().getChildFile (juce::String ("broken") + Presets::presetExtension).replaceWithText ("not xml");
    panel().refreshPresets();
    // The file holds no XML. The failed load keeps both the name and the status from before.
    box.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (processor->presetName, "Noise Rise 1");
    EXPECT_EQ (panel().status, "Preset: Noise Rise 1");
}

TEST_F (ActionsFixture, SavingThroughThePanel)
{
    auto& box = panel().presetBox;
    // Cases run in order. A failed save leaves presetName at the last successful save, "My: Rise".
    const struct
    {
        const char* typed;
        const char* message;
        const char* presetName;
        int selectedId; // -1: a user item, 0: none
    } cases[] = {
        { "  My: Rise  ", "Saved preset My: Rise", "My: Rise", 0 },
        { ":/", "Couldn't save the preset", "My: Rise", 0 },
        { "   ", "Couldn't save the preset", "My: Rise", 0 },
        { "Snare Rise 3", "Saved preset Snare Rise 3", "Snare Rise 3", 3 },
        { "Mine", "Saved preset Mine", "Mine", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        panel().savePresetNamed (c.typed);
        EXPECT_EQ (panel().status, c.message);
        EXPECT_EQ (processor->presetName, c.presetName);
        if (c.selectedId >= 0)
            EXPECT_EQ (box.getSelectedId(), c.selectedId);
        else
            EXPECT_GE (box.getSelectedId(), 1000);
    }
    // The colon is absent from the file name, which is why "My: Rise" matches no menu item and
    // selects ID 0.
    EXPECT_TRUE (Library::presetsFolder().getChildFile (juce::String ("My Rise") + Presets::presetExtension).existsAsFile());
    // The name matched nothing: ">" goes to the first item.
    processor->presetName = "My: Rise";
    tick();
    panel().stepPreset (+1);
    EXPECT_EQ (processor->presetName, "Snare Rise 1");
}

TEST_F (ActionsFixture, SaveDialogReturnSavesAndEscapeCancels)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    const struct
    {
        const char* name;
        int key;
        bool saved;
    } cases[] = { { "Escape", juce::KeyPress::escapeKey, false }, { "Return", juce::KeyPress::returnKey, true } };
    // Only the first dialog, the Escape case, is painted.
    bool snapshotTaken = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel().savePreset();
        auto* dialog = panel().saveDialog.getComponent();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save preset");
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // The name field starts with the current preset name.
        EXPECT_EQ (field->getText(), processor->presetName);
        field->setText ("Dialog Rise");
        if (!snapshotTaken)
        {
            saveSnapshot (paintComponent (*dialog), "save-dialog");
            snapshotTaken = true;
        }
        EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (c.key)));
        // The dialog closes asynchronously. The loop is pumped until the panel drops it, so the
        // next case opens a fresh one.
        ASSERT_TRUE (runUntil ([this]
                               {
                                   return panel().saveDialog == nullptr;
                               }));
        EXPECT_EQ (processor->presetName == "Dialog Rise", c.saved);
        EXPECT_EQ (Library::presetsFolder().getChildFile (juce::String ("Dialog Rise") + Presets::presetExtension).existsAsFile(),
                   c.saved);
    }
    // The status is left by the Return case, the last case.
    EXPECT_EQ (panel().status, "Saved preset Dialog Rise");
    editor->removeFromDesktop();
}

TEST_F (ActionsFixture, TickShowsTheCurrentPresetName)
{
    processor->presetName = "Rim Rise 1";
    tick();
    // ID 11 is Rim Rise 1's place in the factory list.
    EXPECT_EQ (panel().presetBox.getSelectedId(), 11);
    processor->presetName = "Loaded From A Project";
    tick();
    EXPECT_EQ (panel().presetBox.getText(), "Loaded From A Project");
    EXPECT_EQ (panel().presetBox.getSelectedId(), 0);
}

//==============================================================================
// Render button.

class DragOutFixture : public ActionsFixture
{
protected:
    void SetUp() override
    {
        ActionsFixture::SetUp();
        // Records the file and keeps the completion callback instead of starting a system drag.
        // Returning true tells the button the drag has begun.
        button().startExternalDrag = [this] (const juce::File& f, std::function<void()> done)
        {
            dragged.add (f);
            finishDrag = std::move (done);
            return true;
        };
        button().reveal = [this] (const juce::File& f)
        {
            revealed.add (f);
        };
        // The button asks this after the render whether the press is still held. The flag lets a
        // test let go early.
        button().isMouseStillDown = [this]
        {
            return mouseDown;
        };
    }

    // Lets the worker finish and the button take its file.
    void settle()
    {
        // rendering stays true while the worker runs. It turns false once the button has taken the
        // file and either dragged or revealed it.
        ASSERT_TRUE (runUntil ([this]
                               {
                                   return !button().rendering;
                               }));
    }

    DragAudioButton& button() { return panel().dragButton; }
    juce::File renders() { return Library::root().getChildFile ("Renders"); }
    int renderCount() { return renders().getNumberOfChildFiles (juce::File::findFiles, "*.wav"); }

    int midiCount() { return renders().getNumberOfChildFiles (juce::File::findFiles, "*.mid"); }

    // The press that begins a gesture, with or without Shift.
    void press (bool shift)
    {
        // leftButtonModifier always, with the Shift bit ORed in on request.
        const auto mods = juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
        button().mouseDown (mouseAt (button(), juce::ModifierKeys (mods), { 10, 10 }, { 10, 10 }));
    }

    void dragTo (float dx, float dy)
    {
        // Every drag is measured from the press at (10, 10).
        button().mouseDrag (mouseAt (button(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { 10, 10 },
                                     { 10 + dx, 10 + dy }));
    }

    juce::Array<juce::File> dragged, revealed;
    std::function<void()> finishDrag;
    // The button is held by default, so a finished render turns into a drag.
    bool mouseDown = true;
};

TEST_F (DragOutFixture, ThresholdIsThreePixelsRounded)
{
    const struct
    {
        float dx, dy;
        bool starts;
    } cases[] = { { 0, 0, false }, { 3, 0, false }, { 3.4f, 0, false }, { 2, 2, false }, { 3.6f, 0, true }, { 0, -4, true }, { 3, 3, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + "," + juce::String (c.dy));
        dragged.clear();
        dragTo (c.dx, c.dy);
        EXPECT_EQ (button().rendering, c.starts);
        settle();
        EXPECT_EQ (dragged.size(), c.starts ? 1 : 0);
        EXPECT_EQ (button().dragging, c.starts);
        // Ends the drag as a drop would, so the next case starts from an idle button.
        if (finishDrag)
            finishDrag();
        finishDrag = nullptr;
        EXPECT_FALSE (button().dragging);
    }
}

TEST_F (DragOutFixture, OneRenderPerGestureAndClicksWaitForTheDrop)
{
    processor->hostTempo.store (128.0f);
    dragTo (10, 0);
    dragTo (20, 0); // while the render runs
    settle();
    // Once settled, the file is being dragged, and further movement in the gesture starts nothing.
    dragTo (30, 5); // while the file is dragged
    settle();
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_EQ (renderCount(), 1);
    // The name carries the bar count and the host tempo. Four bars is the default length.
    EXPECT_EQ (dragged[0].getFileName(), "Rudiko 4 bar 128 bpm.wav");
    EXPECT_TRUE (dragged[0].existsAsFile());
    EXPECT_EQ (messages, (juce::StringArray{ "Rendered Rudiko 4 bar 128 bpm.wav" }));

    click (button()); // while the drag is on: ignored
    EXPECT_FALSE (button().rendering);
    EXPECT_EQ (renderCount(), 1);
    EXPECT_TRUE (revealed.isEmpty());

    finishDrag();
    EXPECT_FALSE (button().dragging);
    click (button()); // after the drop: a new file, shown in the file manager
    // The second click arrives while the first click's render runs.
    click (button()); // while that render runs: ignored
    settle();
    EXPECT_EQ (renderCount(), 2);
    ASSERT_EQ (revealed.size(), 1);
    // The name is taken, so the new file gets a 2 appended before the extension.
    EXPECT_EQ (revealed[0].getFileName(), "Rudiko 4 bar 128 bpm2.wav");
    EXPECT_EQ (messages[1], "Saved Rudiko 4 bar 128 bpm2.wav");

    // The rendered file is a 24-bit stereo WAV at the processor's rate.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (revealed[0]), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, processor->sampleRate);
}

TEST_F (DragOutFixture, AFailedRenderLeavesDraggingClearAndReportsEachTime)
{
    Library::root().createDirectory();
    // A plain file where the Renders folder belongs makes every write fail, for audio and MIDI
    // alike.
    renders().replaceWithText ("a file where the folder should be");
    const struct
    {
        bool shift;
        const char* message;
    } cases[] = { { false, "Couldn't write the audio file" }, { true, "Couldn't write the MIDI file" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        messages.clear();
        press (c.shift);
        dragTo (10, 0);
        EXPECT_FALSE (button().dragging);
        // A failed attempt does not use up the gesture: the next movement tries and reports again.
        dragTo (12, 0); // the same gesture tries again
        EXPECT_FALSE (button().dragging);
        press (c.shift);
        click (button());
        EXPECT_FALSE (button().dragging);
        EXPECT_FALSE (button().rendering);
        EXPECT_TRUE (dragged.isEmpty());
        EXPECT_TRUE (revealed.isEmpty());
        // One message for each of the three attempts: drag, drag again and click.
        EXPECT_EQ (messages, (juce::StringArray{ c.message, c.message, c.message }));
        EXPECT_TRUE (renders().existsAsFile());
    }
}

TEST_F (DragOutFixture, ShiftDragWritesOneMidiFilePerGestureBeyondTheThreshold)
{
    processor->hostTempo.store (128.0f);
    const struct
    {
        float dx, dy;
        bool starts;
    } cases[] = { { 0, 0, false }, { 3, 0, false }, { 3.4f, 0, false }, { 2, 2, false }, { 3.6f, 0, true }, { 0, -4, true } };
    int written = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + "," + juce::String (c.dy));
        dragged.clear();
        messages.clear();
        press (true);
        // Only the press carries Shift. dragTo sends the left button alone.
        dragTo (c.dx, c.dy);               // Shift may be let go once the press has begun
        // The MIDI file is written during the drag event itself, so no worker is left running.
        EXPECT_FALSE (button().rendering); // no audio render, nothing left on a worker
        EXPECT_EQ (button().dragging, c.starts);
        EXPECT_EQ (renderCount(), 0);
        if (!c.starts)
        {
            EXPECT_TRUE (dragged.isEmpty());
            EXPECT_EQ (midiCount(), written);
            EXPECT_TRUE (messages.isEmpty());
            continue;
        }
        ++written;
        dragTo (c.dx + 10, c.dy); // later events of the gesture write no more
        EXPECT_EQ (midiCount(), written);
        ASSERT_EQ (dragged.size(), 1);
        // The second file of the same name gets the 2 suffix.
        const auto name = written == 1 ? juce::String ("Rudiko 4 bar 128 bpm.mid") : juce::String ("Rudiko 4 bar 128 bpm2.mid");
        EXPECT_EQ (dragged[0], renders().getChildFile (name));
        EXPECT_EQ (messages, (juce::StringArray{ "Rendered " + name }));

        juce::FileInputStream in (dragged[0]);
        juce::MidiFile midi;
        ASSERT_TRUE (midi.readFrom (in));
        EXPECT_EQ (midi.getNumTracks(), 2);
        // Two tracks at 960 ticks per quarter note.
        EXPECT_EQ (midi.getTimeFormat(), 960);

        click (button()); // while the drag is on: ignored
        EXPECT_EQ (midiCount(), written);
        EXPECT_TRUE (revealed.isEmpty());
        finishDrag();
        finishDrag = nullptr;
        EXPECT_FALSE (button().dragging);
    }

    // A press without Shift drags the audio again.
    dragged.clear();
    // A press without Shift clears the MIDI choice for this gesture.
    press (false);
    dragTo (10, 0);
    settle();
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_EQ (dragged[0].getFileExtension(), ".wav");
    EXPECT_EQ (midiCount(), written);
}

TEST_F (DragOutFixture, ShiftClickSavesTheMidiFileAndRevealsIt)
{
    processor->hostTempo.store (90.0f);
    set ("length", 4.0f); // 16 bars
    press (true);
    click (button());
    EXPECT_FALSE (button().rendering);
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], renders().getChildFile ("Rudiko 16 bar 90 bpm.mid"));
    EXPECT_TRUE (revealed[0].existsAsFile());
    EXPECT_EQ (messages, (juce::StringArray{ "Saved Rudiko 16 bar 90 bpm.mid" }));
    EXPECT_EQ (renderCount(), 0);
    EXPECT_TRUE (dragged.isEmpty());

    // The same notes as the export writes for the processor's settings and tempo.
    juce::FileInputStream in (revealed[0]);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    // The file must hold exactly as many note-ons on track 1 as the export gives for these
    // settings at 90 bpm.
    const auto expected = MidiExport::notesOf (processor->readSettings().roll, 90.0);
    ASSERT_GT (expected.notes.size(), 16u);
    ASSERT_EQ (midi.getNumTracks(), 2);
    int notes = 0;
    for (const auto* e : *midi.getTrack (1))
        notes += e->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (notes, (int) expected.notes.size());

    // A plain press makes the next click a plain one again: audio.
    press (false);
    click (button());
    settle();
    ASSERT_EQ (revealed.size(), 2);
    EXPECT_EQ (revealed[1].getFileExtension(), ".wav");
    EXPECT_EQ (midiCount(), 1);
}

TEST_F (DragOutFixture, TooltipMentionsShiftForMidi)
{
    EXPECT_EQ (button().getTooltip(),
               "Drag onto an audio track to drop this build-up as a WAV (rendered at the project tempo). "
               "Click to save it to Music/Bramblework/Rudiko/Renders. "
               "Hold Shift to drag or save the build-up as a MIDI file instead.");
}

TEST_F (DragOutFixture, ADragTheSystemRefusesDoesNotLockTheButton)
{
    // The system refuses to start the drag.
    button().startExternalDrag = [] (const juce::File&, std::function<void()>)
    {
        return false;
    };
    dragTo (10, 0);
    settle();
    EXPECT_FALSE (button().dragging);
    // The render still wrote its file even though the drag never started.
    EXPECT_EQ (renderCount(), 1);
}

TEST_F (DragOutFixture, APressLetGoBeforeTheFileIsReadyShowsTheFileInstead)
{
    // The press is already released when the render finishes, so the file is revealed with a
    // "Saved" message instead of dragged.
    mouseDown = false;
    dragTo (10, 0);
    settle();
    EXPECT_TRUE (dragged.isEmpty());
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_TRUE (revealed[0].existsAsFile());
    EXPECT_EQ (messages, (juce::StringArray{ "Saved " + revealed[0].getFileName() }));
}

TEST_F (DragOutFixture, RenderUsesTheLoadedSampleAndClosingTheEditorMidRenderIsSafe)
{
    const auto a = samples().getChildFile ("a.wav");
    // 48000 frames is one second at 48 kHz, longer than the stretch that is measured.
    ASSERT_TRUE (writeSample (a, 48000));
    ASSERT_TRUE (processor->loadSample (a, false));
    // The synth is set far down so that only the sample gives the peak.
    set ("synthLevel", -60.0f); // the sample alone
    set ("sampleLevel", 0.0f);
    // Clicks, waits for the render, and measures the peak of the first 4800 frames of the newest
    // file. An unreadable file leaves the buffer silent, so the peak is 0.
    const auto peak = [&]
    {
        click (button());
        settle();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (revealed.getLast()), true));
        juce::AudioBuffer<float> buffer (2, 4800);
        buffer.clear();
        if (reader != nullptr)
            reader->read (&buffer, 0, 4800, 0, true, true);
        return buffer.getMagnitude (0, 0, 4800);
    };
    EXPECT_GT (peak(), 0.01f);
    // The sample's file is gone since it was loaded: the render plays the synth alone, here silent.
    a.deleteFile();
    EXPECT_LT (peak(), 0.0001f);
    ASSERT_EQ (revealed.size(), 2);

    // The editor goes while a render runs: the button waits for its worker.
    click (button());
    EXPECT_TRUE (button().rendering);
    // Destroying the editor waits for the running worker, so the third file is complete
    // afterwards.
    editor.reset();
    EXPECT_EQ (renderCount(), 3);
}
