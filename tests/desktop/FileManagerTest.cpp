/*
 * Tests the Desktop helpers that reveal a file, open a folder, run a command and choose files.
 * Recorder replaces the real command runner: it logs each argument list and answers from a
 * scripted list. This lets tests see which commands were tried, and in what order, without
 * launching anything. ScopedEnv sets PATH for one scope and restores it, so the chooser tests
 * control whether zenity or kdialog is found. The chooser tests pump the message loop until the
 * result callback runs.
 */
#include "Desktop.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace
{
using rudikotest::ScratchFolder;

struct Recorder
{
    std::vector<juce::StringArray> calls;
    std::vector<bool> answers; // one per call; missing answers fail

    Desktop::CommandRunner runner()
    {
        return [this] (const juce::StringArray& argv)
        {
            calls.push_back (argv);
            // Call n gets answers[n-1]. A call past the end of the list gets false, so any extra
            // call the test did not script counts as a failure.
            return calls.size() <= answers.size() && answers[calls.size() - 1];
        };
    }
};

// Sets an environment variable for one scope.
struct ScopedEnv
{
    juce::String name, old;
    // had tells an unset variable apart from one set to empty, so the destructor can unset the
    // variable instead of leaving it empty.
    bool had;
    ScopedEnv (const char* n, const juce::String& value) :
        name (n)
    {
        const char* v = getenv (n);
        had = v != nullptr;
        old = had ? juce::String (v) : juce::String();
        setenv (n, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv (name.toRawUTF8(), old.toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
    }
};
} // namespace

TEST (FileManager, ShowItemsOverDBusThenTheFolder)
{
    ScratchFolder scratch;
    // The space and comma in the path must appear in the URI as %20 and %2C.
    const auto file = scratch.file ("My Samples/kick, hard.wav");
    file.create();
    // The expected D-Bus call is ShowItems with a one-element array holding the file URI, followed
    // by an empty string argument.
    const juce::StringArray showItems{ "dbus-send",
                                       "--session",
                                       "--print-reply",
                                       "--reply-timeout=5000",
                                       "--dest=org.freedesktop.FileManager1",
                                       "--type=method_call",
                                       "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1.ShowItems",
                                       "array:string:file://"
                                           + Desktop::percentEncodePath (scratch.folder.getFullPathName())
                                           + "/My%20Samples/kick%2C%20hard.wav",
                                       "string:" };
    // The fallback opens the containing folder with xdg-open, passing its plain path rather than a
    // URI.
    const juce::StringArray openFolder{ "xdg-open", scratch.file ("My Samples").getFullPathName() };

    // If D-Bus succeeds, nothing else runs. If D-Bus fails, the folder is opened next. If both
    // fail, the result is false after both attempts.
    const struct
    {
        const char* name;
        std::vector<bool> answers;
        bool result;
        std::vector<juce::StringArray> calls;
    } cases[] = {
        { "file manager answers", { true }, true, { showItems } },
        { "no file manager on the bus", { false, true }, true, { showItems, openFolder } },
        { "nothing works", { false, false }, false, { showItems, openFolder } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Recorder r;
        r.answers = c.answers;
        EXPECT_EQ (Desktop::showInFileManager (file, r.runner()), c.result);
        EXPECT_EQ (r.calls, c.calls);
    }
}

TEST (FileManager, OpenFolderOnlyForFolders)
{
    ScratchFolder scratch;
    Recorder r;
    r.answers = { true };
    // A folder that does not exist returns false without running any command.
    EXPECT_FALSE (Desktop::openFolder (scratch.file ("missing"), r.runner()));
    EXPECT_TRUE (r.calls.empty());
    EXPECT_TRUE (Desktop::openFolder (scratch.folder, r.runner()));
    ASSERT_EQ (r.calls.size(), 1u);
    EXPECT_EQ (r.calls[0], (juce::StringArray{ "xdg-open", scratch.folder.getFullPathName() }));
}

TEST (FileManager, CommandsRunWithoutAShell)
{
    ScratchFolder scratch;
    // If this name passed through a shell, the command would also create "injected" in the working
    // directory and "two". The child count of 1 shows only the literal file was made.
    const auto odd = scratch.file ("a b; touch injected $(touch two)");
    EXPECT_TRUE (Desktop::runCommand ({ "touch", odd.getFullPathName() }));
    EXPECT_TRUE (odd.existsAsFile());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("injected").exists());
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (Desktop::runCommand ({ "true" }));
    EXPECT_FALSE (Desktop::runCommand ({ "false" }));
    // A program that cannot be found and an empty argument list both report false.
    EXPECT_FALSE (Desktop::runCommand ({ "rudiko-no-such-program" }));
    EXPECT_FALSE (Desktop::runCommand ({}));
}

TEST (FileChooser, NativeDialogOnlyWhenZenityOrKdialogIsOnThePath)
{
    ScratchFolder scratch;
    const auto bin = scratch.file ("bin");
    bin.createDirectory();
    {
        // PATH holds only the empty bin folder, so neither dialog program can be found.
        ScopedEnv path ("PATH", bin.getFullPathName());
        EXPECT_FALSE (Desktop::nativeChooserAvailable());
        // A zenity file that is not executable does not count.
        bin.getChildFile ("zenity").replaceWithText ("not executable");
        EXPECT_FALSE (Desktop::nativeChooserAvailable());
        // An executable kdialog is enough, even though its script does nothing.
        bin.getChildFile ("kdialog").replaceWithText ("#!/bin/sh\n");
        bin.getChildFile ("kdialog").setExecutePermission (true);
        EXPECT_TRUE (Desktop::nativeChooserAvailable());
    }
}

// Without zenity or kdialog the framework's own dialog opens, inside the process.
TEST (FileChooser, FrameworkDialogWithoutADesktopDialog)
{
    ScratchFolder scratch;
    // PATH names an empty folder, so neither desktop dialog is found.
    ScopedEnv path ("PATH", scratch.folder.getFullPathName());
    auto chooser = Desktop::makeChooser ("Add samples to the Rudiko library", "*.wav");
    bool called = false;
    // got starts non-empty, so the emptiness check at the end shows the callback replaced it.
    juce::Array<juce::File> got{ juce::File ("/placeholder") };
    Desktop::launchOpenFiles (*chooser, [&] (const juce::Array<juce::File>& files)
                              {
                                  called = true;
                                  got = files;
                              });
    auto* modal = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (modal, nullptr);
    EXPECT_NE (dynamic_cast<juce::FileChooserDialogBox*> (modal), nullptr);
    // Closing the dialog with 0 cancels it. The callback arrives through the message loop, so the
    // loop is pumped for up to 100 × 20 ms.
    modal->exitModalState (0);
    for (int i = 0; i < 100 && !called; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (called);
    EXPECT_TRUE (got.isEmpty());
}

// With a desktop dialog on the PATH the framework runs it and reads the chosen files back.
TEST (FileChooser, DesktopDialogWhenInstalled)
{
    ScratchFolder scratch;
    const auto bin = scratch.file ("bin");
    bin.createDirectory();
    const auto a = scratch.file ("a.wav"), b = scratch.file ("b c.wav");
    a.create();
    b.create();
    const auto fake = bin.getChildFile ("zenity");
    // The fake zenity prints both paths joined by a colon, and the chooser must split them back
    // into two files. The second file's name holds a space.
    fake.replaceWithText ("#!/bin/sh\nprintf '%s' '" + a.getFullPathName() + ":" + b.getFullPathName() + "'\n", false, false, "\n");
    fake.setExecutePermission (true);
    // The fake comes first on PATH, and /usr/bin and /bin follow so other programs still resolve.
    ScopedEnv path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    ASSERT_TRUE (Desktop::nativeChooserAvailable());

    auto chooser = Desktop::makeChooser ("Add samples to the Rudiko library", "*.wav");
    bool called = false;
    juce::Array<juce::File> got;
    Desktop::launchOpenFiles (*chooser, [&] (const juce::Array<juce::File>& files)
                              {
                                  called = true;
                                  got = files;
                              });
    // The desktop dialog runs outside the process, so no modal component opens here.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // The script runs asynchronously, so the loop is pumped for up to 500 × 20 ms until the
    // callback arrives.
    for (int i = 0; i < 500 && !called; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (called);
    EXPECT_EQ (got, (juce::Array<juce::File>{ a, b }));
}
