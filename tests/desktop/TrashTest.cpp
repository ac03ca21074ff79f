/*
 * Exercises the desktop trash. moveToTrash moves a file or folder into a trash folder and writes a
 * matching .trashinfo record. trashFolderFor picks which trash a file belongs in, and helpers
 * parse the mount table and percent-encode paths. Each test builds a TrashContext through
 * contextIn, which injects the data home, user id, mount points, a device lookup and a clock, so
 * the test decides the volume choice and the recorded deletion time. Only RealSecondVolume uses
 * the system context and a real mount, and it skips itself where mounting is refused.
 */
#include "Desktop.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

namespace
{
using rudikotest::ScratchFolder;

// Creates the parent folders before writing, so a file can be made at any depth of the scratch
// tree. It returns the same file so the call can be nested as an argument.
juce::File makeFile (const juce::File& file, const juce::String& content = "x")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
    return file;
}

// Everything on one file system unless the test says otherwise; a fixed clock.
Desktop::TrashContext contextIn (const juce::File& dataHome)
{
    Desktop::TrashContext c;
    c.dataHome = dataHome;
    // The uid appears in per-volume trash names, which is why the volume cases expect .Trash-1234
    // and .Trash/1234.
    c.uid = 1234;
    // One mount point and a lookup that returns the same device for every path put each file on
    // the home trash's file system, so the home trash is the one chosen.
    c.mountPoints = { juce::File ("/") };
    c.deviceOf = [] (const juce::File&)
    {
        return (dev_t) 1;
    };
    // A fixed clock lets DeletionDate be compared exactly. The final true asks juce::Time for
    // local time, matching the zone-less time in the expected line.
    c.now = []
    {
        return juce::Time (2026, 11, 13, 4, 5, 6, 0, true);
    }; // 13 December, months count from 0
    return c;
}

// Returns the text after the first '=' of the first line that starts with key=. Otherwise it
// returns the marker <missing>, so an absent key fails the comparison visibly instead of matching
// an empty value.
juce::String infoLine (const juce::File& info, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (info.loadFileAsString()))
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return "<missing>";
}
} // namespace

TEST (Trash, CreatesTheHomeTrashAndRecordsWhereTheFileCameFrom)
{
    ScratchFolder scratch;
    const auto dataHome = scratch.file ("home/.local/share");
    // The name holds a two-byte UTF-8 character, a space, '%', ',' and '#'. The expected Path
    // escapes each of them: %C3%A4, %20, %25, %2C and %23.
    const auto file = makeFile (scratch.file (juce::String::fromUTF8 ("Music/Sn\xc3\xa4re 1%,#.wav")), "abc");
    // The trash tree must not exist yet, so the test proves that moveToTrash creates it.
    ASSERT_FALSE (dataHome.exists());

    ASSERT_TRUE (Desktop::moveToTrash (file, contextIn (dataHome)));

    const auto trash = dataHome.getChildFile ("Trash");
    const auto moved = trash.getChildFile ("files").getChildFile (file.getFileName());
    const auto info = trash.getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (moved.loadFileAsString(), "abc");
    ASSERT_TRUE (info.existsAsFile());
    EXPECT_TRUE (info.loadFileAsString().startsWith ("[Trash Info]\n"));
    // The parent folder goes through percentEncodePath itself, so the scratch location does not
    // matter; only the file-name part is spelled out.
    EXPECT_EQ (infoLine (info, "Path"),
               Desktop::percentEncodePath (file.getParentDirectory().getFullPathName()) + "/Sn%C3%A4re%201%25%2C%23.wav");
    // The injected clock rendered as year-month-day, then T and the time, with no zone.
    EXPECT_EQ (infoLine (info, "DeletionDate"), "2026-12-13T04:05:06");
}

TEST (Trash, PicksANameFreeInBothFolders)
{
    ScratchFolder scratch;
    const auto dataHome = scratch.file ("share");
    const auto trash = dataHome.getChildFile ("Trash");
    // A stale record without its file, and a file without its record, both keep their names.
    makeFile (trash.getChildFile ("info/kick.wav.trashinfo"));
    makeFile (trash.getChildFile ("files/kick.2.wav"));

    const auto ctx = contextIn (dataHome);
    // kick.wav is taken by the stale record and kick.2.wav by the stray file. The first kick
    // therefore lands on kick.3.wav, and the second finds that used too and takes kick.4.wav.
    ASSERT_TRUE (Desktop::moveToTrash (makeFile (scratch.file ("a/kick.wav"), "first"), ctx));
    ASSERT_TRUE (Desktop::moveToTrash (makeFile (scratch.file ("b/kick.wav"), "second"), ctx));
    // A name without an extension gets the counter appended at its end: the second Snare becomes
    // Snare.2.
    ASSERT_TRUE (Desktop::moveToTrash (makeFile (scratch.file ("c/Snare"), "plain"), ctx));
    ASSERT_TRUE (Desktop::moveToTrash (makeFile (scratch.file ("d/Snare"), "plain again"), ctx));

    const struct
    {
        const char* name;
        const char* content;
        const char* from;
    } expected[] = {
        { "kick.3.wav", "first", "a/kick.wav" },
        { "kick.4.wav", "second", "b/kick.wav" },
        { "Snare", "plain", "c/Snare" },
        { "Snare.2", "plain again", "d/Snare" },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        EXPECT_EQ (trash.getChildFile ("files").getChildFile (e.name).loadFileAsString(), e.content);
        EXPECT_EQ (infoLine (trash.getChildFile ("info").getChildFile (juce::String (e.name) + ".trashinfo"), "Path"),
                   Desktop::percentEncodePath (scratch.file (e.from).getFullPathName()));
    }
    // The stray file from the setup keeps its own content.
    EXPECT_EQ (trash.getChildFile ("files/kick.2.wav").loadFileAsString(), "x");
}

TEST (Trash, AMissingFileCountsAsMovedAndFoldersMoveWhole)
{
    ScratchFolder scratch;
    const auto ctx = contextIn (scratch.file ("share"));
    // A path that does not exist reports success, yet no record is written for it.
    EXPECT_TRUE (Desktop::moveToTrash (scratch.file ("gone.wav"), ctx));
    EXPECT_FALSE (scratch.file ("share/Trash/info/gone.wav.trashinfo").exists());

    makeFile (scratch.file ("Old/inner.wav"));
    // A folder moves with its contents and gets one record under its own name.
    ASSERT_TRUE (Desktop::moveToTrash (scratch.file ("Old"), ctx));
    EXPECT_TRUE (scratch.file ("share/Trash/files/Old/inner.wav").existsAsFile());
    EXPECT_TRUE (scratch.file ("share/Trash/info/Old.trashinfo").existsAsFile());
}

TEST (Trash, AFailedMoveLeavesTheFileAndNoRecord)
{
    ScratchFolder scratch;
    const auto ctx = contextIn (scratch.file ("share"));
    // The trash's files folder is a plain file: nothing can be moved into it.
    makeFile (scratch.file ("share/Trash/files"));
    const auto file = makeFile (scratch.file ("keep.wav"));
    // With the files folder blocked, the move reports failure. The test expects the source to
    // remain and no .trashinfo to be left for a move that did not happen.
    EXPECT_FALSE (Desktop::moveToTrash (file, ctx));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (scratch.file ("share/Trash/info/keep.wav.trashinfo").exists());
}

TEST (Trash, VolumeRuleWithAnInjectedMountTable)
{
    ScratchFolder scratch;
    const auto volume = scratch.file ("vol");
    const auto nested = scratch.file ("vol/inner");
    volume.createDirectory();
    nested.createDirectory();
    const auto dataHome = scratch.file ("share");

    // How the shared .Trash folder at the volume top is set up for a case: absent, a sticky
    // world-writable folder, the same without the sticky bit, or a symbolic link to a sticky
    // folder elsewhere.
    enum Shared
    {
        none,
        sticky,
        plain,
        link
    };
    // Read together, the rows give the expected rule. The same device means the home trash.
    // Otherwise the deepest listed mount point holding the file is used: its .Trash/<uid> when
    // .Trash is a real sticky directory, else .Trash-<uid>. A file under no listed mount point
    // gets no trash, an empty File.
    const struct
    {
        const char* name;
        const char* file;
        bool otherDevice;
        Shared shared;
        const char* expected; // relative to the scratch folder; "" = no trash, "HOME" = the home trash
    } cases[] = {
        { "same file system", "vol/a.wav", false, none, "HOME" },
        { "other file system", "vol/a.wav", true, none, "vol/.Trash-1234" },
        { "sticky shared trash", "vol/a.wav", true, sticky, "vol/.Trash/1234" },
        { "shared trash not sticky", "vol/a.wav", true, plain, "vol/.Trash-1234" },
        { "shared trash is a link", "vol/a.wav", true, link, "vol/.Trash-1234" },
        { "deepest mount point wins", "vol/inner/a.wav", true, none, "vol/inner/.Trash-1234" },
        { "prefix is not a parent", "volume2/a.wav", true, none, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one scratch folder, so each one first removes the shared trash and link
        // target that the previous case left.
        const auto shared = volume.getChildFile (".Trash");
        shared.deleteRecursively();
        scratch.file ("elsewhere").deleteRecursively();
        if (c.shared == sticky || c.shared == plain)
        {
            shared.createDirectory();
            // 01777 is read, write and search for everyone plus the sticky bit; 0777 is the same
            // without the sticky bit.
            chmod (shared.getFullPathName().toRawUTF8(), c.shared == sticky ? 01777 : 0777);
        }
        else if (c.shared == link)
        {
            scratch.file ("elsewhere").createDirectory();
            chmod (scratch.file ("elsewhere").getFullPathName().toRawUTF8(), 01777);
            // Called on the target, createSymbolicLink makes .Trash a link to elsewhere. It is
            // then sticky through the link but is not itself a directory.
            scratch.file ("elsewhere").createSymbolicLink (shared, true);
        }

        auto ctx = contextIn (dataHome);
        // Listing nested inside volume lets the deepest-mount-point case pick vol/inner over vol.
        ctx.mountPoints = { volume, nested };
        const auto homeDev = (dev_t) 1;
        const auto otherDev = c.otherDevice ? (dev_t) 2 : homeDev;
        const auto volumePath = volume.getFullPathName();
        // Any path under vol, inner included, reports otherDev. When otherDevice is false both
        // devices equal homeDev, and the home trash is expected.
        ctx.deviceOf = [=] (const juce::File& f)
        {
            return f.getFullPathName().startsWith (volumePath) ? otherDev : homeDev;
        };

        const juce::String expected = c.expected;
        const auto want = expected == "HOME"   ? dataHome.getChildFile ("Trash")
                          : expected.isEmpty() ? juce::File()
                                               : scratch.file (expected);
        // The sibling "volume2" shares a prefix with "vol" but lies on no listed mount point.
        if (expected.isEmpty())
            ctx.deviceOf = [] (const juce::File& f)
            {
                // volume2 reports a device other than the home one, which rules out the home
                // trash. None of the listed mount points contains it, so no trash is left.
                return f.getFullPathName().contains ("volume2") ? (dev_t) 2 : (dev_t) 1;
            };
        const auto file = scratch.file (c.file);
        // trashFolderFor only chooses the folder and creates nothing; the result is compared as a
        // path, with juce::File() meaning none.
        EXPECT_EQ (Desktop::trashFolderFor (file, ctx), want);
    }
}

TEST (Trash, PerVolumeTrashIsCreatedAndRecordsThePathFromTheVolumeTop)
{
    ScratchFolder scratch;
    const auto volume = scratch.file ("vol");
    auto ctx = contextIn (scratch.file ("share"));
    // Both / and vol are listed; vol is the deeper one, so it wins for files under it.
    ctx.mountPoints = { juce::File ("/"), volume };
    const auto volumePath = volume.getFullPathName();
    ctx.deviceOf = [volumePath] (const juce::File& f)
    {
        return f.getFullPathName().startsWith (volumePath) ? (dev_t) 2 : (dev_t) 1;
    };

    const auto file = makeFile (volume.getChildFile ("Samples/a b.wav"));
    ASSERT_TRUE (Desktop::moveToTrash (file, ctx));
    const auto trash = volume.getChildFile (".Trash-1234");
    EXPECT_TRUE (trash.getChildFile ("files/a b.wav").existsAsFile());
    // In a per-volume trash, Path is relative to the volume top rather than absolute.
    EXPECT_EQ (infoLine (trash.getChildFile ("info/a b.wav.trashinfo"), "Path"), "Samples/a%20b.wav");
    struct stat info;
    ASSERT_EQ (stat (trash.getFullPathName().toRawUTF8(), &info), 0);
    // The newly created per-volume trash is expected to grant access to its owner only, 0700.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

// A real second file system: a small tmpfs mounted inside the scratch folder. Needs the right to
// mount (root in a container that allows it); otherwise the test is skipped.
TEST (Trash, RealSecondVolume)
{
    ScratchFolder scratch;
    const auto volume = scratch.file ("mnt");
    volume.createDirectory();
    // Mounting needs the privilege to mount; any failure skips the test instead of failing it.
    if (mount ("rudiko-test", volume.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";

    // The system context supplies the real uid, mount table and device lookup; only the data home
    // is redirected into scratch.
    auto ctx = Desktop::systemTrashContext();
    ctx.dataHome = scratch.file ("home/.local/share");
    const auto file = makeFile (volume.getChildFile ("kick.wav"), "on the other volume");
    // Every result is captured before the unmount so the tmpfs is always detached; the checks run
    // only afterwards.
    const auto trash = Desktop::trashFolderFor (file, ctx);
    const bool moved = Desktop::moveToTrash (file, ctx);
    const auto content = volume.getChildFile (".Trash-" + juce::String ((int) getuid()) + "/files/kick.wav").loadFileAsString();
    const auto record = volume.getChildFile (".Trash-" + juce::String ((int) getuid()) + "/info/kick.wav.trashinfo");
    const auto path = infoLine (record, "Path");
    const bool homeTrashMade = ctx.dataHome.getChildFile ("Trash").exists();

    // A file on the home trash's volume goes to the home trash.
    const auto local = makeFile (scratch.file ("local.wav"));
    const auto localTrash = Desktop::trashFolderFor (local, ctx);

    // MNT_DETACH detaches lazily, so the unmount goes through even if something still holds the
    // mount.
    umount2 (volume.getFullPathName().toRawUTF8(), MNT_DETACH);

    EXPECT_EQ (trash, volume.getChildFile (".Trash-" + juce::String ((int) getuid())));
    EXPECT_TRUE (moved);
    EXPECT_EQ (content, "on the other volume");
    EXPECT_EQ (path, "kick.wav");
    // Trashing a file on another volume must not create the home trash as a side effect.
    EXPECT_FALSE (homeTrashMade);
    EXPECT_EQ (localTrash, ctx.dataHome.getChildFile ("Trash"));
}

TEST (Trash, MountTableDecodesEscapes)
{
    // The second field of each line is the mount point. Octal escapes such as \040 for a space and
    // \011 for a tab are decoded, and a line with too few fields is dropped, which leaves three
    // points.
    const auto points = Desktop::parseMountTable ("proc /proc proc rw 0 0\n"
                                                  "/dev/sdb1 /media/My\\040Disk ext4 rw 0 0\n"
                                                  "tmpfs /tmp/a\\011b tmpfs rw 0 0\n"
                                                  "broken\n");
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[0].getFullPathName(), "/proc");
    EXPECT_EQ (points[1].getFullPathName(), "/media/My Disk");
    EXPECT_EQ (points[2].getFullPathName(), "/tmp/a\tb");
}

TEST (Trash, PercentEncoding)
{
    // '/' stays as a separator, while a space, '%' and each byte of a multibyte character are
    // escaped.
    EXPECT_EQ (Desktop::percentEncodePath (juce::String::fromUTF8 ("/a b/c%d/\xc3\xa9.wav")), "/a%20b/c%25d/%C3%A9.wav");
    EXPECT_EQ (Desktop::fileUri (juce::File ("/x/y,z.wav")), "file:///x/y%2Cz.wav");
}
