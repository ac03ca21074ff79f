/*
 * Checks Library's folder lookup, sample import, listing and name checks against a scratch home
 * from ScratchHome, whose music folder is expected to hold Bramblework/Rudiko as the library root.
 * The folder functions create missing folders as a side effect, so most tests call samplesFolder
 * first to get a directory to fill. importSample either returns a file already in the library,
 * copies into the samples folder under a free or same-sized name, or returns an empty juce::File
 * on failure. The tests check the returned path and, through snapshot, that nothing already
 * present is changed.
 */
#include "Library.h"
#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Distinct content of a given size, so a copy can be told from the file it would have replaced.
juce::String content (int size, char fill)
{
    // For example, content (3, 'k') is "kkk". The length sets the file size that import compares,
    // and the fill letter tells files apart.
    return juce::String::repeatedString (juce::String::charToString (fill), size);
}

std::vector<juce::String> names (const juce::Array<juce::File>& files)
{
    std::vector<juce::String> out;
    for (const auto& f : files)
        out.push_back (f.getFileName());
    return out;
}

// Every file below folder with its content, to check that nothing was changed or removed.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> out;
    // The search is recursive, so files inside subfolders count too, and symlinks are not
    // followed. Keys are relative paths, so two snapshots of one folder compare entry by entry.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        out[f.getRelativePathFrom (folder)] = f.loadFileAsString();
    return out;
}
} // namespace

class LibraryTest : public ScratchHome
{
protected:
    // Where all three folder functions should place their folders, and what root() should return.
    juce::File expectedRoot() const { return music.getChildFile ("Bramblework").getChildFile ("Rudiko"); }
};

TEST_F (LibraryTest, FolderFunctionsCreateTheirFoldersAndTheRootOnFirstCall)
{
    struct Case
    {
        juce::File (*fn)();
        const char* sub;
    };
    // The vendor folder is deleted before each function, so each call on its own must create both
    // the root and its own subfolder.
    for (const auto& c : { Case{ Library::samplesFolder, "Samples" }, Case{ Library::presetsFolder, "Presets" }, Case{ Library::rendersFolder, "Renders" } })
    {
        music.getChildFile ("Bramblework").deleteRecursively();
        ASSERT_FALSE (expectedRoot().exists());

        const auto folder = c.fn();
        EXPECT_EQ (folder, expectedRoot().getChildFile (c.sub));
        EXPECT_TRUE (folder.isDirectory()) << c.sub;
        EXPECT_TRUE (expectedRoot().isDirectory()) << c.sub;
    }
    // Checked after the loop, where the last call has left the root in place.
    EXPECT_EQ (Library::root(), expectedRoot());
}

TEST_F (LibraryTest, AFolderThatCannotBeCreatedIsStillReturned)
{
    // A file where the vendor folder should be makes every folder below it impossible.
    ASSERT_TRUE (music.createDirectory());
    // A plain file with the vendor folder's name blocks the creation of anything below it.
    ASSERT_TRUE (music.getChildFile ("Bramblework").replaceWithText ("in the way"));

    // The path is the same as when creation works; only its existence differs, and the blocking
    // file keeps its text.
    EXPECT_EQ (Library::samplesFolder(), expectedRoot().getChildFile ("Samples"));
    EXPECT_FALSE (Library::samplesFolder().isDirectory());
    EXPECT_EQ (music.getChildFile ("Bramblework").loadFileAsString(), "in the way");

    const auto outside = home.getChildFile ("kick.wav");
    ASSERT_TRUE (outside.replaceWithText (content (10, 'k')));
    // With no samples folder, import fails with an empty juce::File, and listing the missing
    // folder gives nothing.
    EXPECT_EQ (Library::importSample (outside), juce::File());
    EXPECT_TRUE (Library::sortedFiles (Library::samplesFolder(), "*").isEmpty());
}

TEST_F (LibraryTest, AFileAlreadyInTheSamplesFolderIsReturnedAndNotCopied)
{
    const auto samples = Library::samplesFolder();
    const auto kick = samples.getChildFile ("kick.wav");
    ASSERT_TRUE (kick.replaceWithText (content (10, 'k')));

    // The same folder written in other letter case counts as the same folder, whether or not
    // the file system would find the file under that spelling.
    const juce::File shouted (samples.getFullPathName().toUpperCase() + "/kick.wav");
    // A path inside the samples folder that does not exist is still returned as it is, since it
    // already lies in the folder.
    const juce::File missing (samples.getFullPathName() + "/gone.wav");

    for (const auto& source : { kick, shouted, missing })
    {
        EXPECT_EQ (Library::importSample (source).getFullPathName(), source.getFullPathName());
        // After each import only kick.wav is found, searching recursively, so none of the three
        // sources was copied.
        EXPECT_EQ (names (samples.findChildFiles (juce::File::findFilesAndDirectories, true)), std::vector<juce::String>{ "kick.wav" });
    }
}

TEST_F (LibraryTest, AFileFromASubfolderOfTheSamplesFolderIsCopiedIntoIt)
{
    const auto samples = Library::samplesFolder();
    const auto nested = samples.getChildFile ("pack").getChildFile ("snare.wav");
    ASSERT_TRUE (nested.getParentDirectory().createDirectory());
    ASSERT_TRUE (nested.replaceWithText (content (12, 's')));

    // Only files directly in the samples folder count as imported already. One in a subfolder is
    // copied up under its own name, and the original stays.
    const auto imported = Library::importSample (nested);
    EXPECT_EQ (imported, samples.getChildFile ("snare.wav"));
    EXPECT_EQ (imported.loadFileAsString(), content (12, 's'));
    EXPECT_TRUE (nested.existsAsFile());
}

TEST_F (LibraryTest, ImportPicksTheFirstFreeOrSameSizedName)
{
    struct Existing
    {
        const char* name;
        int size; // < 0: a folder holding one file
    };
    struct Case
    {
        const char* what;
        std::vector<Existing> library;
        const char* source;
        int size;
        const char* expected; // "" for failure
        bool copied;
    };

    // A namesake of the same size is reused; otherwise the lowest free number from 2 up is put
    // before the last dot. For example, with a.wav (10) and a 2.wav (20) taken, a 30-byte a.wav
    // becomes a 3.wav. A same-sized numbered file is reused even when a lower number is free.
    const Case cases[]{
        { "empty library", {}, "kick.WAV", 5, "kick.WAV", true },
        { "namesake of another size", { { "Kick.wav", 10 } }, "Kick.wav", 11, "Kick 2.wav", true },
        { "first two numbers taken", { { "a.wav", 10 }, { "a 2.wav", 20 } }, "a.wav", 30, "a 3.wav", true },
        { "same name and size", { { "a.wav", 30 } }, "a.wav", 30, "a.wav", false },
        { "numbered copy of the same size", { { "a.wav", 10 }, { "a 2.wav", 30 }, { "a 3.wav", 40 } }, "a.wav", 30, "a 2.wav", false },
        { "gap in the numbers", { { "a.wav", 10 }, { "a 3.wav", 40 } }, "a.wav", 30, "a 2.wav", true },
        { "no extension", { { "Snare", 10 } }, "Snare", 7, "Snare 2", true },
        { "only the last dot starts the extension", { { "my.kick.wav", 10 } }, "my.kick.wav", 7, "my.kick 2.wav", true },
        { "case of the name is kept", { { "Clap.Wav", 10 } }, "Clap.Wav", 7, "Clap 2.Wav", true },
        { "leading tilde stays a plain name", {}, "~kick.wav", 6, "~kick.wav", true },
        { "a folder holding files is in the way", { { "tom.wav", -1 } }, "tom.wav", 6, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto samples = Library::samplesFolder();
        // Deleted and requested again, so each case starts from an empty samples folder made by
        // samplesFolder itself.
        samples.deleteRecursively();
        samples = Library::samplesFolder();

        // Each existing file gets the next fill letter, so its unchanged content identifies it.
        char fill = 'a';
        for (const auto& e : c.library)
        {
            if (e.size < 0)
                ASSERT_TRUE (samples.getChildFile (e.name).getChildFile ("inside.txt").create());
            else
                ASSERT_TRUE (samples.getChildFile (e.name).replaceWithText (content (e.size, fill++)));
        }
        const auto before = snapshot (samples);

        const auto outside = home.getChildFile ("incoming");
        outside.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory());
        // Made through fileIn, so table names such as ~kick.wav are taken literally as names in
        // the incoming folder.
        const auto source = Library::fileIn (outside, c.source);
        ASSERT_TRUE (source.replaceWithText (content (c.size, 'z')));

        const auto result = Library::importSample (source);

        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_EQ (result, juce::File());
        }
        else
        {
            // Compared as text, so the letter case of the chosen name must match exactly.
            EXPECT_EQ (result.getFullPathName(), samples.getFullPathName() + "/" + c.expected);
            EXPECT_EQ (result.getSize(), c.size);
        }

        // Whatever the library held before is still there, unchanged; at most the one copy is new.
        auto after = snapshot (samples);
        // Every earlier entry must read back with the same text. A copy adds exactly one entry,
        // while a reuse or a failure adds none.
        for (const auto& [path, text] : before)
            EXPECT_EQ (after[path], text) << path;
        if (c.copied)
        {
            EXPECT_EQ (after.size(), before.size() + 1);
            EXPECT_EQ (result.loadFileAsString(), content (c.size, 'z'));
        }
        else
        {
            EXPECT_EQ (after.size(), before.size());
        }
        // Import never changes the source file.
        EXPECT_EQ (source.loadFileAsString(), content (c.size, 'z'));
    }
}

TEST_F (LibraryTest, SameSampleImportedTwiceGivesTheSameLibraryFile)
{
    const auto source = home.getChildFile ("Kick.wav");
    ASSERT_TRUE (source.replaceWithText (content (40, 'k')));
    ASSERT_TRUE (Library::samplesFolder().getChildFile ("Kick.wav").replaceWithText (content (41, 'x')));

    // Kick.wav holds 41 bytes against the source's 40, so the first import copies to Kick 2.wav.
    // The second finds that same-sized copy and returns it, leaving two files.
    const auto first = Library::importSample (source);
    const auto second = Library::importSample (source);
    EXPECT_EQ (first.getFileName(), "Kick 2.wav");
    EXPECT_EQ (second, first);
    EXPECT_EQ (Library::sortedFiles (Library::samplesFolder(), "*").size(), 2);
}

TEST_F (LibraryTest, AFolderOrAMissingPathImportsNothing)
{
    const auto folder = home.getChildFile ("drums.wav");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("hat.wav").replaceWithText ("h"));

    // A directory with a sample name, a missing path and a default juce::File all fail. Counting
    // directories too shows no empty subfolder is left behind.
    for (const auto& source : { folder, home.getChildFile ("nothing.wav"), juce::File() })
    {
        EXPECT_EQ (Library::importSample (source), juce::File()) << source.getFullPathName();
        EXPECT_TRUE (snapshot (Library::samplesFolder()).empty());
        EXPECT_EQ (Library::samplesFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (LibraryTest, ListingIsNaturalCaseInsensitiveAndFlat)
{
    const auto folder = Library::samplesFolder();
    for (const auto* n : { "b 10.wav", "Snare 10.wav", "B 9.wav", "snare 2.wav", "a.WAV", "notes.txt" })
        ASSERT_TRUE (folder.getChildFile (n).create());
    ASSERT_TRUE (folder.getChildFile ("a folder.wav").getChildFile ("deep.wav").create());

    // Names compare without regard to case and numbers by value, so B 9 precedes b 10 and snare 2
    // precedes Snare 10. The subfolder a folder.wav is left out, since only files directly in the
    // folder are listed.
    EXPECT_EQ (names (Library::sortedFiles (folder, "*")),
               (std::vector<juce::String>{ "a.WAV", "B 9.wav", "b 10.wav", "notes.txt", "snare 2.wav", "Snare 10.wav" }));
    EXPECT_EQ (names (Library::sortedFiles (folder, "*.txt")), std::vector<juce::String>{ "notes.txt" });
}

TEST_F (LibraryTest, ListingOfAMissingFolderIsEmpty)
{
    EXPECT_TRUE (Library::sortedFiles (home.getChildFile ("none"), "*").isEmpty());
    EXPECT_TRUE (Library::sortedFiles (juce::File(), "*").isEmpty());
}

TEST_F (LibraryTest, FileInNeverLeavesTheFolder)
{
    const auto folder = home.getChildFile ("f");
    struct Case
    {
        const char* name;
        bool usable;
    };
    // Names that only start with dots or a tilde are kept literally. Empty, dot, dot-dot, any
    // slash and absolute paths give an empty juce::File, so none of these reach outside folder.
    for (const auto& c : { Case{ "x.wav", true }, Case{ "~", true }, Case{ "~root", true }, Case{ "...x", true }, Case{ "..x", true },
                           Case{ "", false }, Case{ ".", false }, Case{ "..", false }, Case{ "../x", false }, Case{ "a/b", false }, Case{ "/abs", false } })
    {
        const auto f = Library::fileIn (folder, c.name);
        if (c.usable)
        {
            EXPECT_EQ (f.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (f.getFileName(), c.name);
        }
        else
        {
            EXPECT_EQ (f, juce::File()) << c.name;
        }
    }
    // A default folder gives an empty file even for a plain name.
    EXPECT_EQ (Library::fileIn (juce::File(), "x"), juce::File());
}

TEST_F (LibraryTest, ExtensionListsAgree)
{
    // Both lists are split at semicolons. They must hold 8 entries each, in the same order, each
    // wildcard being *. followed by its extension.
    const auto extensions = juce::StringArray::fromTokens (Library::sampleExtensions, ";", "");
    const auto wildcards = juce::StringArray::fromTokens (Library::sampleWildcard, ";", "");
    ASSERT_EQ (extensions.size(), 8);
    ASSERT_EQ (wildcards.size(), extensions.size());
    for (int i = 0; i < extensions.size(); ++i)
        EXPECT_EQ (wildcards[i], "*." + extensions[i]);

    // hasFileExtension takes the semicolon list directly, and the upper-case KICK.WAV must match
    // it.
    EXPECT_TRUE (juce::File ("/x/KICK.WAV").hasFileExtension (Library::sampleExtensions));
    EXPECT_FALSE (juce::File ("/x/kick.txt").hasFileExtension (Library::sampleExtensions));
}
