#include "Library.h"

namespace
{
// Returns the folder whether or not it could be made: a failure shows up later as an empty
// listing or a failed write, which the callers report.
juce::File ensureFolder (const juce::File& folder)
{
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

// The rule for "the same file" everywhere in the library: full paths equal ignoring case.
bool sameFile (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

struct NaturalNameOrder
{
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName(), false);
    }
};
} // namespace

namespace Library
{
juce::File root()
{
    auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (music == juce::File())
        music = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music");
    return ensureFolder (music.getChildFile ("Bramblework").getChildFile ("Rudiko"));
}

juce::File samplesFolder()
{
    return ensureFolder (root().getChildFile ("Samples"));
}

juce::File presetsFolder()
{
    return ensureFolder (root().getChildFile ("Presets"));
}

juce::File rendersFolder()
{
    return ensureFolder (root().getChildFile ("Renders"));
}

juce::File fileIn (const juce::File& folder, const juce::String& fileName)
{
    if (folder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsChar ('/') || fileName.containsChar (juce::File::getSeparatorChar()))
        return {};

    // An absolute path is taken literally apart from "." and ".." parts, which are excluded above.
    const juce::File child (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    if (child.getParentDirectory() != folder || child.getFileName() != fileName)
        return {};
    return child;
}

juce::Array<juce::File> sortedFiles (const juce::File& folder, const juce::String& wildcard)
{
    if (!folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, wildcard, juce::File::FollowSymlinks::yes);
    NaturalNameOrder order;
    files.sort (order, false);
    return files;
}

juce::File importSample (const juce::File& source)
{
    const auto dir = samplesFolder();

    // Already in the library: never copied a second time.
    if (sameFile (source.getParentDirectory(), dir))
        return source;

    if (!source.existsAsFile())
        return {};

    const auto sourceSize = source.getSize();
    const auto stem = source.getFileNameWithoutExtension();
    const auto extension = source.getFileExtension();

    // A file of the same name and size is taken to be the same sample; any other file keeps
    // its name and the copy gets the next free number.
    auto dest = fileIn (dir, source.getFileName());
    for (int n = 2; dest.existsAsFile(); ++n)
    {
        if (dest.getSize() == sourceSize)
            return dest;
        dest = fileIn (dir, stem + " " + juce::String (n) + extension);
    }

    if (dest == juce::File() || !source.copyFileTo (dest))
        return {};
    return dest;
}
} // namespace Library
