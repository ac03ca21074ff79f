#include "Desktop.h"

#include <unistd.h>

namespace Desktop
{
namespace
{
    constexpr int commandWaitMs = 6000; // longer than the D-Bus reply timeout below
} // namespace

bool runCommand (const juce::StringArray& argv)
{
    if (argv.isEmpty())
        return false;
    juce::ChildProcess process;
    // The argument array goes straight to exec: no shell ever reads the file's path.
    if (!process.start (argv, 0))
        return false;
    // dbus-send gives up on its own within its reply timeout. A command still running after this
    // is a file manager that xdg-open runs in the foreground: it started, so it is left running.
    if (!process.waitForProcessToFinish (commandWaitMs))
        return true;
    return process.getExitCode() == 0;
}

juce::StringArray showItemsCommand (const juce::File& file)
{
    // dbus-send splits array elements at commas; the URI has none, they are percent-encoded.
    return { "dbus-send",
             "--session",
             "--print-reply",
             "--reply-timeout=5000",
             "--dest=org.freedesktop.FileManager1",
             "--type=method_call",
             "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems",
             "array:string:" + fileUri (file),
             "string:" };
}

juce::StringArray openFolderCommand (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool showInFileManager (const juce::File& file, const CommandRunner& run)
{
    if (run == nullptr)
        return false;
    if (run (showItemsCommand (file)))
        return true;
    return openFolder (file.isDirectory() ? file : file.getParentDirectory(), run);
}

bool openFolder (const juce::File& folder, const CommandRunner& run)
{
    if (run == nullptr || !folder.isDirectory())
        return false;
    return run (openFolderCommand (folder));
}

void showInFileManagerAsync (const juce::File& file)
{
    juce::Thread::launch ([file]
                          {
                              showInFileManager (file, runCommand);
                          });
}

void openFolderAsync (const juce::File& folder)
{
    if (folder.isDirectory())
        juce::Thread::launch ([folder]
                              {
                                  openFolder (folder, runCommand);
                              });
}

bool nativeChooserAvailable()
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return false;
    for (const auto& dir : juce::StringArray::fromTokens (juce::String::fromUTF8 (path), ":", ""))
    {
        if (dir.isEmpty())
            continue;
        for (const char* exe : { "zenity", "kdialog" })
        {
            const auto candidate = juce::File (dir).getChildFile (exe);
            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;
        }
    }
    return false;
}

std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::String& patterns)
{
    return std::make_unique<juce::FileChooser> (title, juce::File(), patterns, nativeChooserAvailable());
}

void launchOpenFiles (juce::FileChooser& chooser, std::function<void (const juce::Array<juce::File>&)> handler)
{
    chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::canSelectMultipleItems,
                         [handler = std::move (handler)] (const juce::FileChooser& fc)
                         {
                             if (handler != nullptr)
                                 handler (fc.getResults());
                         });
}
} // namespace Desktop
