#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

// What a Linux user expects of the desktop where the framework's own Linux version falls short:
// a Trash the file manager can restore from, "Show in File Manager" with the file selected, and
// the desktop's own open-file dialog when one is installed. Message thread unless noted.
namespace Desktop
{
//==============================================================================
// Trash, laid out as freedesktop.org desktops share it (home trash and one per volume).

struct TrashContext
{
    juce::File dataHome;                               // $XDG_DATA_HOME, or ~/.local/share
    uid_t uid = 0;                                     // names the per-volume trash folders
    std::vector<juce::File> mountPoints;               // every mount point of the system
    std::function<dev_t (const juce::File&)> deviceOf; // the file system a path lies on
    std::function<juce::Time()> now;                   // the deletion date
};

// The context of this process: environment, /proc/self/mounts, stat() and the clock.
TrashContext systemTrashContext();

// The mount points listed in a mount table in the format of /proc/self/mounts (octal escapes
// such as \040 for a space are decoded).
std::vector<juce::File> parseMountTable (const juce::String& table);

// The trash folder (holding files/ and info/) that file would go to, without creating anything:
// the home trash for files on the home trash's file system, else $topdir/.Trash/$uid when
// $topdir/.Trash is a sticky non-link folder, else $topdir/.Trash-$uid. Empty when no
// mount point holds the file.
juce::File trashFolderFor (const juce::File& file, const TrashContext& context);

// Moves file (or folder) into its trash, writing info/NAME.trashinfo first. A file that no
// longer exists counts as moved. False, with the file where it was, on any failure.
bool moveToTrash (const juce::File& file, const TrashContext& context);
bool moveToTrash (const juce::File& file);

// Bytes of an absolute path with everything but unreserved characters and '/' written as %XX.
juce::String percentEncodePath (const juce::String& path);

// "file://" + the percent-encoded absolute path.
juce::String fileUri (const juce::File& file);

//==============================================================================
// File manager.

// Runs argv[0] with the other entries as its arguments (no shell) and waits for it. True when
// it ran and exited with status 0.
using CommandRunner = std::function<bool (const juce::StringArray& argv)>;

// Runs the command through fork and exec and waits up to six seconds; a command still running
// then counts as started and is left to run. Any thread.
bool runCommand (const juce::StringArray& argv);

// The D-Bus call that asks the desktop's file manager to show file selected.
juce::StringArray showItemsCommand (const juce::File& file);

// Opens folder in the desktop's default file manager.
juce::StringArray openFolderCommand (const juce::File& folder);

// Shows file selected in the file manager (FileManager1.ShowItems), or else opens its folder.
// Returns whether one of the two commands succeeded. Blocks while the commands run.
bool showInFileManager (const juce::File& file, const CommandRunner& run);

// Opens folder in the file manager. Nothing happens when it is not a folder.
bool openFolder (const juce::File& folder, const CommandRunner& run);

// The same on a background thread with the real commands, so the window never waits for the
// desktop: the editor's "Show in File Manager", "FOLDER" and the render button's reveal.
void showInFileManagerAsync (const juce::File& file);
void openFolderAsync (const juce::File& folder);

//==============================================================================
// Open-file dialog.

// Whether the desktop's own dialog can be used: zenity or kdialog on the PATH.
bool nativeChooserAvailable();

// A chooser that uses the desktop's dialog (through the framework's zenity/kdialog support)
// when one is installed, and the framework's own dialog otherwise.
std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::String& patterns);

// Opens a chooser for several existing files; handler receives the chosen files, none when
// cancelled. The chooser must stay alive until then.
void launchOpenFiles (juce::FileChooser& chooser, std::function<void (const juce::Array<juce::File>&)> handler);
} // namespace Desktop
