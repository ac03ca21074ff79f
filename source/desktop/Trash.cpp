/*
 * Moves files into a freedesktop.org-style trash: the home trash, or a per-volume trash under the
 * mount point that holds the file. trashFolderFor picks the folder by comparing devices and
 * finding the longest matching mount point. moveToTrash then creates files/ and info/, claims a
 * free name by creating its .trashinfo record exclusively, writes the record and renames the file
 * into files/. All facts about the environment come from TrashContext, and the one-argument
 * moveToTrash builds that context from the running system.
 */
#include "Desktop.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Desktop
{
namespace
{
    // lstat examines a symbolic link itself, not its target.
    bool lstatOf (const juce::File& file, struct stat& info)
    {
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool entryExists (const juce::File& file)
    {
        struct stat info;
        return lstatOf (file, info);
    }

    // A link pointing to a folder does not count as a folder here.
    bool isRealFolder (const juce::File& file)
    {
        struct stat info;
        return lstatOf (file, info) && S_ISDIR (info.st_mode);
    }

    // A private folder, made when missing; false when something else is in the way.
    bool makeFolder (const juce::File& folder)
    {
        if (isRealFolder (folder))
            return true;
        // Missing parents are created first, by recursion, each with mode 0700.
        if (!isRealFolder (folder.getParentDirectory()) && !makeFolder (folder.getParentDirectory()))
            return false;
        // A failed mkdir still succeeds when the folder now exists, for example when another
        // process made it at the same moment.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || isRealFolder (folder);
    }

    bool pathIsInside (const juce::String& path, const juce::String& folder)
    {
        // The root mount holds every absolute path.
        if (folder == "/")
            return path.startsWithChar ('/');
        // The '/' check keeps "/mnt/a" from holding "/mnt/ab".
        return path == folder || path.startsWith (folder + "/");
    }

    // The mount point holding path: the longest one that is a prefix of it.
    juce::File topDirOf (const juce::String& path, const std::vector<juce::File>& mountPoints)
    {
        juce::String best;
        for (const auto& mp : mountPoints)
        {
            const auto m = mp.getFullPathName();
            // For "/home/u/x" with mounts "/" and "/home", "/home" wins because it is longer; on
            // equal lengths the first one listed is kept.
            if (pathIsInside (path, m) && m.length() > best.length())
                best = m;
        }
        return best.isEmpty() ? juce::File() : juce::File (best);
    }

    juce::File homeTrashOf (const TrashContext& context)
    {
        return context.dataHome.getChildFile ("Trash");
    }

    // "name", then "stem.2.ext", "stem.3.ext" ...; names that are all extension get the number last.
    juce::String candidateName (const juce::File& file, int n)
    {
        // "kick.wav" with n 3 gives "kick.3.wav"; "README" gives "README.3".
        const auto name = file.getFileName();
        if (n == 1)
            return name;
        const auto stem = file.getFileNameWithoutExtension();
        const auto ext = file.getFileExtension();
        if (stem.isEmpty() || ext.isEmpty())
            return name + "." + juce::String (n);
        return stem + "." + juce::String (n) + ext;
    }

    bool writeAll (int fd, const juce::String& text)
    {
        const char* data = text.toRawUTF8();
        size_t left = text.getNumBytesAsUTF8();
        while (left > 0)
        {
            // Partial writes move the pointer forward, and calls interrupted by a signal are
            // retried.
            const auto written = ::write (fd, data, left);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            left -= (size_t) written;
        }
        return true;
    }
} // namespace

std::vector<juce::File> parseMountTable (const juce::String& table)
{
    std::vector<juce::File> points;
    for (const auto& line : juce::StringArray::fromLines (table))
    {
        // The second whitespace-separated field of each line is the mount point.
        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();
        if (fields.size() < 2)
            continue;

        // The kernel writes space, tab, newline and backslash in octal.
        const auto raw = fields[1].toStdString();
        std::string decoded;
        for (size_t i = 0; i < raw.size(); ++i)
        {
            // Three octal digits, the first at most 3, keep the value within a byte: "\040" gives
            // 0*64+4*8+0 = 32, a space.
            if (raw[i] == '\\' && i + 3 < raw.size()
                && raw[i + 1] >= '0' && raw[i + 1] <= '3' && raw[i + 2] >= '0' && raw[i + 2] <= '7'
                && raw[i + 3] >= '0' && raw[i + 3] <= '7')
            {
                decoded += (char) ((raw[i + 1] - '0') * 64 + (raw[i + 2] - '0') * 8 + (raw[i + 3] - '0'));
                i += 3;
            }
            else
            {
                decoded += raw[i];
            }
        }
        // Only absolute paths are kept, so malformed lines are dropped.
        if (!decoded.empty() && decoded[0] == '/')
            points.emplace_back (juce::String::fromUTF8 (decoded.c_str()));
    }
    return points;
}

TrashContext systemTrashContext()
{
    TrashContext context;
    const char* xdg = std::getenv ("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute; otherwise it falls back to ~/.local/share.
    if (xdg != nullptr && xdg[0] == '/')
        context.dataHome = juce::File (juce::String::fromUTF8 (xdg));
    else
        context.dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    context.uid = ::getuid();
    context.mountPoints = parseMountTable (juce::File ("/proc/self/mounts").loadFileAsString());
    context.deviceOf = [] (const juce::File& file)
    {
        // A path that does not exist yet lies on the file system of its nearest existing folder.
        auto f = file;
        // Walks up to the nearest folder that exists; when even the root cannot be examined the
        // device is 0.
        for (;;)
        {
            struct stat info;
            if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
                return info.st_dev;
            const auto parent = f.getParentDirectory();
            if (parent == f)
                return (dev_t) 0;
            f = parent;
        }
    };
    context.now = []
    {
        return juce::Time::getCurrentTime();
    };
    return context;
}

juce::File trashFolderFor (const juce::File& file, const TrashContext& context)
{
    const auto home = homeTrashOf (context);
    const auto folder = file.getParentDirectory();
    // Without deviceOf everything goes to the home trash. The parent folder's device is compared,
    // and deviceOf walks upward, so a home trash that does not exist yet still resolves.
    if (context.deviceOf == nullptr || context.deviceOf (folder) == context.deviceOf (home))
        return home;

    const auto topDir = topDirOf (file.getFullPathName(), context.mountPoints);
    // With no mount point holding the file there is no trash, and moveToTrash then fails.
    if (topDir == juce::File())
        return {};

    // An administrator's shared trash counts only when it is a sticky folder and not a link.
    struct stat info;
    const auto shared = topDir.getChildFile (".Trash");
    // Because lstat is used, a link named .Trash is rejected, and the folder must have its sticky
    // bit set; for uid 1000 this gives $topdir/.Trash/1000, otherwise $topdir/.Trash-1000 is used.
    if (lstatOf (shared, info) && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
        return shared.getChildFile (juce::String ((juce::int64) context.uid));

    return topDir.getChildFile (".Trash-" + juce::String ((juce::int64) context.uid));
}

juce::String percentEncodePath (const juce::String& path)
{
    static const char* hex = "0123456789ABCDEF";
    juce::String out;
    const char* p = path.toRawUTF8();
    for (; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        // Works on UTF-8 bytes: a space becomes %20, and each byte of a non-ASCII character is
        // encoded separately.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep)
        {
            out += (char) c;
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

juce::String fileUri (const juce::File& file)
{
    return "file://" + percentEncodePath (file.getFullPathName());
}

bool moveToTrash (const juce::File& file, const TrashContext& context)
{
    // lstat means a dangling link still exists and is trashed, while a path with nothing at it
    // counts as already moved.
    if (!entryExists (file))
        return true;

    const auto trash = trashFolderFor (file, context);
    if (trash == juce::File())
        return false;

    const auto home = homeTrashOf (context);
    const bool isHome = trash == home;
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (!makeFolder (trash) || !makeFolder (files) || !makeFolder (info))
        return false;

    // The home trash records the absolute path; a volume's trash records it from the volume's top
    // folder, so the volume can be mounted somewhere else and still be restored.
    juce::String path = file.getFullPathName();
    if (!isHome)
    {
        const auto topDir = topDirOf (path, context.mountPoints);
        // For topDir "/mnt/usb" and "/mnt/usb/a/b.wav" this leaves "a/b.wav".
        path = path.substring (topDir.getFullPathName().length()).trimCharactersAtStart ("/");
    }
    const auto when = context.now != nullptr ? context.now() : juce::Time::getCurrentTime();
    // The date is local time without a zone, with seconds precision.
    const juce::String record = "[Trash Info]\nPath=" + percentEncodePath (path)
                                + "\nDeletionDate=" + when.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    // Tries up to 99999 names; only EEXIST moves on to the next name, and any other open error
    // fails.
    for (int n = 1; n < 100000; ++n)
    {
        const auto name = candidateName (file, n);
        const auto infoFile = info.getChildFile (name + ".trashinfo");
        // Creating the record exclusively claims the name against other programs trashing now.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const auto target = files.getChildFile (name);
        // The name is free in info/ but taken in files/, so the claim is given up and the next
        // name is tried.
        if (entryExists (target))
        {
            ::close (fd);
            ::unlink (infoFile.getFullPathName().toRawUTF8());
            continue;
        }
        const bool written = writeAll (fd, record);
        const bool closed = ::close (fd) == 0;
        // rename cannot cross file systems, which is why the trash is chosen on the file's own
        // volume; on any failure the record is removed and the file stays where it was.
        if (!written || !closed
            || ::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink (infoFile.getFullPathName().toRawUTF8());
            return false;
        }
        return true;
    }
    // Every candidate name was taken.
    return false;
}

bool moveToTrash (const juce::File& file)
{
    return moveToTrash (file, systemTrashContext());
}
} // namespace Desktop
