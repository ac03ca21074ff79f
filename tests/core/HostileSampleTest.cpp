// Sample files whose headers lie: every one must end (no hang), stay within bounded memory, and
// either decode to what the file really holds or be refused.
#include "DamagedAudio.h"
#include "SampleDecoding.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace
{
// Frame count meaning the decoder returned null. It is also the starting value of Outcome::frames,
// so the early return of decodeBounded gives an outcome that reads as refused and unfinished.
constexpr std::int64_t refused = -1;
// Compressed streams are only known by decoding them; the readers pad a short one with silence,
// so their claimed length counts up to the 20 s kept.
constexpr std::int64_t anyUpTo20s = -2;

// Result of one bounded decode. frames holds whatever the child wrote, or 0 when nothing could be
// read, so it only means something when finished is true.
struct Outcome
{
    bool finished = false; // exited by itself, within the time and memory allowed
    std::int64_t frames = refused;
};

// Reads the first field of /proc/self/statm, the total program size in pages, and turns it into
// bytes. If the file cannot be read, pages stays 0 and so does the result.
long addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf (_SC_PAGESIZE);
}

// Decodes the file in a child process that may take 20 s and 300 MB beyond what the test process
// already has: a hang or a runaway allocation kills the child instead of the test run.
Outcome decodeBounded (const juce::File& file)
{
    int channel[2];
    if (pipe (channel) != 0)
        return {};

    // The limit is taken in the parent before fork. The child inherits that same address space, so
    // it gets 300 MB of room above the test process's present size rather than a fixed cap the
    // test binary might already pass.
    const long limit = addressSpaceInUse() + 300L * 1024 * 1024;
    const pid_t child = fork();
    if (child == 0)
    {
        close (channel[0]);
        // Soft and hard limits are set alike, so the decoder cannot raise its own cap. An
        // allocation past the cap fails instead of growing.
        const rlimit memory{ static_cast<rlim_t> (limit), static_cast<rlim_t> (limit) };
        setrlimit (RLIMIT_AS, &memory);
        // The default action of SIGALRM ends the child after 20 s. waitpid then sees a death by
        // signal rather than an exit, so finished turns false.
        alarm (20);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto data = SampleDecoding::decodeFile (formats, file);
        // A null result is reported as refused. Otherwise the left channel's length is the frame
        // count that check compares.
        const std::int64_t frames = data == nullptr ? refused : static_cast<std::int64_t> (data->left.size());
        // Channels of different lengths give a non-zero exit code. So such a decode counts as
        // unfinished even though its frame count was written.
        const bool sameLength = data == nullptr || data->right.size() == data->left.size();
        const auto written = write (channel[1], &frames, sizeof frames);
        // _exit skips the atexit handlers and static destructors inherited from the forked test
        // process, so none of the parent's state is torn down in the child.
        _exit (written == sizeof frames && sameLength ? 0 : 1);
    }

    // The parent closes its own write end so that read returns at end of file if the child dies
    // without writing, instead of waiting on an end that the parent itself still holds open.
    close (channel[1]);
    Outcome outcome;
    std::int64_t frames = 0;
    const bool got = read (channel[0], &frames, sizeof frames) == sizeof frames;
    close (channel[0]);
    int status = 0;
    waitpid (child, &status, 0);
    // Finished needs all eight bytes and a normal exit with status 0. A signal (the alarm, or a
    // crash under the memory cap) or a channel-length mismatch fails it.
    outcome.finished = got && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    outcome.frames = frames;
    return outcome;
}

struct Case
{
    const char* name; // its extension picks the format
    juce::MemoryBlock bytes;
    std::int64_t expected; // frames, refused or anyUpTo20s
};

// Each case is written into a fresh scratch file, decoded out of process, and its frame count
// compared. anyUpTo20s only bounds the count from above, so refused (-1) also passes it.
void check (const std::vector<Case>& cases)
{
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        // An ASSERT here returns from check, so a failed write or an unfinished decode skips every
        // later case.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto outcome = decodeBounded (file);
        ASSERT_TRUE (outcome.finished) << "hung, crashed or ran out of memory";
        if (c.expected == anyUpTo20s)
            EXPECT_LE (outcome.frames, 20 * 768000); // 20 s at the highest rate accepted
        else
            EXPECT_EQ (outcome.frames, c.expected);
    }
}
} // namespace

// Where a count is expected, the decoder must report what the data holds, not the claimed size.
// For example, the cut-frame case expects the same 100 frames as the whole-frame one, and the
// 8-bit mono case expects 20 s at its rate, the most kept.
TEST (HostileSample, WavHeadersThatLie)
{
    check ({
        { "3000-channels.wav", damaged::wav (3000, 16, 48000, 6000 * 100, 16), refused },
        { "1000-channels-4gb.wav", damaged::wav (1000, 16, 48000, 0xfffffff0u, 16), refused },
        { "65535-channels.wav", damaged::wav (65535, 8, 48000, 1000, 100), refused },
        { "no-channels.wav", damaged::wav (0, 16, 48000, 100, 100), refused },
        { "rate-4ghz.wav", damaged::wav (2, 16, 4000000000u, 400, 400), refused },
        { "4gb-claimed-100-frames.wav", damaged::wav (2, 16, 48000, 0xfffffff0u, 400), 100 },
        { "4gb-claimed-cut-frame.wav", damaged::wav (2, 16, 48000, 0xfffffff0u, 402), 100 },
        { "4gb-claimed-one-frame.wav", damaged::wav (2, 24, 48000, 0xfffffff0u, 6), refused },
        { "4gb-claimed-nothing.wav", damaged::wav (2, 16, 48000, 0xfffffff0u, 0), refused },
        { "honest-64-channels.wav", damaged::wav (64, 16, 48000, 64 * 2 * 10, 64 * 2 * 10), 10 },
        { "4gb-claimed-mono-8bit.wav", damaged::wav (1, 8, 8000, 0xfffffff0u, 300000), 20 * 8000 },
        { "smpl-4gb.wav", damaged::wavWithChunk ("smpl", 0xfffffff0u), refused },
        { "cue-4gb.wav", damaged::wavWithChunk ("cue ", 0xfffffff0u), refused },
        { "bext-2gb.wav", damaged::wavWithChunk ("bext", 0x7ffffff0u), refused },
        { "inst-1gb.wav", damaged::wavWithChunk ("inst", 0x40000000u), refused },
    });
}

TEST (HostileSample, AiffHeadersThatLie)
{
    check ({
        { "3000-channels.aiff", damaged::aiff (3000, 16, 48000.0, 8, 16), refused },
        { "huge-frames-64bit.aif", damaged::aiff (200, 32, 48000.0, 0x7fffffffu, 64), refused },
        { "rate-1e12.aiff", damaged::aiff (2, 16, 1.0e12, 100, 400), refused },
        { "claimed-100m-frames.aiff", damaged::aiff (2, 16, 44100.0, 100000000u, 400), 100 },
        { "honest.aiff", damaged::aiff (1, 16, 22050.0, 50, 100), 50 },
        { "inst-4gb.aiff", damaged::aiffWithChunk ("INST", 0xfffffff0u), refused },
    });
}

TEST (HostileSample, FlacHeadersThatLie)
{
    // Both huge-total streams may only be bounded, while a zero rate or a cut header must be
    // refused outright.
    check ({
        { "huge-total.flac", damaged::flac (8, 32, 655350, 0xfffffffffULL), anyUpTo20s },
        { "huge-total-garbage.flac", damaged::flac (2, 16, 48000, 0xfffffffffULL, 2000), anyUpTo20s },
        { "zero-rate.flac", damaged::flac (2, 16, 0, 1000), refused },
        { "cut-streaminfo.flac", damaged::cut (damaged::flac (2, 16, 48000, 1000), 20), refused },
    });
}

TEST (HostileSample, OggHeadersThatLie)
{
    // The intact stream is the base of every cut case, so it must be longer than the fixed cut
    // sizes of up to 100 bytes used below.
    const auto good = damaged::ogg();
    ASSERT_GT (good.getSize(), 200u);
    std::vector<Case> cases{
        { "intact.ogg", good, 4800 },
        { "200-channels.ogg", damaged::oggClaiming (200, 48000), refused },
        { "rate-4ghz.ogg", damaged::oggClaiming (2, 4000000000u), refused },
        { "rate-1hz.ogg", damaged::oggClaiming (2, 1), anyUpTo20s },
    };
    // Cuts at fixed small sizes, at half, and at one byte short of the whole. Each must finish
    // within the limits, and any count up to 20 s, refusal included, is accepted.
    for (size_t size : { size_t (28), size_t (58), size_t (100), good.getSize() / 2, good.getSize() - 1 })
        cases.push_back ({ "cut.ogg", damaged::cut (good, size), anyUpTo20s });
    check (cases);
}

// A FIFO, a link to /dev/zero and a directory, each with a sample extension. Opening a FIFO with
// no writer blocks, and /dev/zero never ends, so each must still finish with refused.
TEST (HostileSample, OnlyRegularFilesAreOpened)
{
    ScratchFolder scratch;
    const auto fifo = scratch.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = scratch.file ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    const auto folder = scratch.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& file : { fifo, device, folder })
    {
        SCOPED_TRACE (file.getFileName());
        const auto outcome = decodeBounded (file);
        ASSERT_TRUE (outcome.finished) << "blocked";
        EXPECT_EQ (outcome.frames, refused);
    }
}
