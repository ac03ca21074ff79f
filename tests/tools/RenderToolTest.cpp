// Runs rudiko-render as a subprocess with a scratch HOME (and no display), checking exit codes,
// messages and which files it writes.

#include "../common/Scratch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// The default output folder, relative to the scratch HOME.
const juce::String rendersPath = "Music/Bramblework/Rudiko/Renders/";

juce::String quoted (const juce::String& s)
{
    // Wraps s in single quotes for sh, turning each embedded quote into '\''; for example, it's
    // becomes 'it'\''s'.
    return "'" + s.replace ("'", "'\\''") + "'";
}

struct Run
{
    int exitCode = -1;
    juce::String out, err;

    // The non-empty lines of standard error after trailing whitespace is trimmed, so a final
    // newline does not count as a second line.
    juce::StringArray errLines() const
    {
        juce::StringArray lines;
        lines.addLines (err.trimEnd());
        lines.removeEmptyStrings();
        return lines;
    }
};

// A fresh scratch folder: home/ is the tool's HOME and working folder, io/ holds its captured output.
class Scratch
{
public:
    Scratch()
    {
        // home and io are siblings under root, so the captured output files never appear in
        // files(), which lists home only.
        root = rudikotest::makeScratchFolder ("rudiko-tool-test");
        home = root.getChildFile ("home");
        io = root.getChildFile ("io");
        home.createDirectory();
        io.createDirectory();
    }

    // Removes both folders and everything a run left in them.
    ~Scratch() { root.deleteRecursively(); }

    // "$S" in an argument stands for the scratch home.
    Run run (const std::vector<juce::String>& args, const juce::String& shellPrefix = {}) const
    {
        // The optional prefix (a ulimit in the write-failure tests) runs first in the same shell,
        // so its limit applies to the tool. cd makes relative paths land in home, env -u DISPLAY
        // removes the display variable, and HOME points the tool's default folders into the
        // scratch home.
        juce::String command = (shellPrefix.isNotEmpty() ? shellPrefix + "; " : juce::String()) + "cd " + quoted (home.getFullPathName()) + " && env -u DISPLAY HOME=" + quoted (home.getFullPathName()) + " " + quoted (RUDIKO_RENDER_TOOL);
        // $S is replaced before quoting, so a path with spaces or quotes stays one argument.
        for (const auto& arg : args)
            command << " " << quoted (arg.replace ("$S", home.getFullPathName()));
        // Both streams go to files in io rather than pipes, and are read back only after the tool
        // exits.
        command << " >" << quoted (io.getChildFile ("out").getFullPathName()) << " 2>" << quoted (io.getChildFile ("err").getFullPathName());

        Run result;
        const int status = std::system (command.toRawUTF8());
        // system returns a wait status. A tool ended by a signal has no exit code and is recorded
        // as -1, which any nonzero check accepts.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = io.getChildFile ("out").loadFileAsString();
        result.err = io.getChildFile ("err").loadFileAsString();
        return result;
    }

    // Every file under home with its size and modification time, to see what a run changed.
    std::map<juce::String, juce::String> files() const
    {
        std::map<juce::String, juce::String> listing;
        // Recursive, files only. Each value is size@mtime in milliseconds, so a rewrite that keeps
        // the size still shows as a change.
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles))
            listing[entry.getFile().getRelativePathFrom (home)] = juce::String (entry.getFileSize()) + "@" + juce::String (entry.getModificationTime().toMilliseconds());
        return listing;
    }

    juce::File root, home, io;
};

struct WavInfo
{
    bool readable = false;
    unsigned int bits = 0, channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0;
};

WavInfo readWav (const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    // The reader owns the stream (the true argument). When no reader can be made, info keeps
    // readable false and zero fields.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader != nullptr)
        info = { true, reader->bitsPerSample, reader->numChannels, reader->sampleRate, reader->lengthInSamples };
    return info;
}

bool writeSample (const juce::File& file)
{
    // 4800 stereo frames of two sines, written at 44.1 kHz and 16 bits: about 0.11 s.
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
        buffer.setSample (1, i, 0.5f * std::sin (0.07f * static_cast<float> (i)));
    }
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    // The writer is made with the raw stream, and the unique_ptr is released only once the writer
    // exists and owns the stream. If creation fails, the unique_ptr still deletes the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// The files every invocation may refer to.
void addFixtures (const Scratch& s)
{
    // Fixtures any case may use. A failed ASSERT here ends only this helper, with the failure
    // recorded for the calling test.
    ASSERT_TRUE (writeSample (s.home.getChildFile ("sample.wav")));
    ASSERT_TRUE (s.home.getChildFile ("notaudio.txt").replaceWithText ("hello"));
    // existing.wav and existing.mid hold "keep", so any overwrite can be detected after a run.
    ASSERT_TRUE (s.home.getChildFile ("existing.wav").replaceWithText ("keep"));
    ASSERT_TRUE (s.home.getChildFile ("existing.mid").replaceWithText ("keep"));
    ASSERT_TRUE (s.home.getChildFile ("folder").createDirectory());
    ASSERT_TRUE (s.home.getChildFile ("user.rudikopreset").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<RudikoPreset name="Tiny" version="1.0.0">
  <Param id="length" value="0"/>
  <Param id="model" value="2"/>
</RudikoPreset>
)"));
    ASSERT_TRUE (s.home.getChildFile ("other.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<Something/>\n"));
    // 30000 levels of nested <a> elements inside a RudikoPreset root.
    ASSERT_TRUE (s.home.getChildFile ("deep.rudikopreset").replaceWithText ("<RudikoPreset name=\"Deep\">" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000) + "</RudikoPreset>"));
    // A file that ends inside the root element's start tag.
    ASSERT_TRUE (s.home.getChildFile ("cut.rudikopreset").replaceWithText ("<RudikoPreset name=\"Cut\""));
}

// Outputs that are not plain files: a FIFO and links to a file and to a device.
void addSpecialFiles (const Scratch& s)
{
    // A named pipe, readable and writable by the owner only.
    ASSERT_EQ (mkfifo (s.home.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // link.wav links to existing.wav and null.wav to /dev/null; the second argument lets an
    // existing link be replaced.
    ASSERT_TRUE (s.home.getChildFile ("existing.wav").createSymbolicLink (s.home.getChildFile ("link.wav"), true));
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (s.home.getChildFile ("null.wav"), true));
}

// Turns a case's list of C strings into JUCE strings for run().
std::vector<juce::String> argsOf (std::initializer_list<const char*> list)
{
    std::vector<juce::String> args;
    for (const char* a : list)
        args.push_back (juce::String::fromUTF8 (a));
    return args;
}

// One successful render: its arguments, the file it must write (relative to the scratch home), the
// WAV's sample rate and a lower bound on its length.
struct GoodCase
{
    const char* what;
    std::initializer_list<const char*> args;
    const char* written; // relative to the scratch home
    double rate;
    double minSeconds;
};

struct BadCase
{
    const char* what;
    std::initializer_list<const char*> args;
    const char* message; // part of the one error line
};
} // namespace

TEST (RenderTool, GoodInvocationsWriteOneWavAndPrintItsPath)
{
    // minSeconds is bars * 4 beats * 60 / bpm. The defaults give 16 * 60 / 124 ≈ 7.74 s, and one
    // bar at 20 bpm gives 12 s. With --bpm=119.6 the name rounds to 120, but the length bound
    // still uses 119.6.
    const GoodCase cases[]{
        { "defaults", {}, "Music/Bramblework/Rudiko/Renders/Rudiko 4 bar 124 bpm.wav", 48000, 16 * 60 / 124.0 },
        { "tempo", { "--bpm", "120" }, "Music/Bramblework/Rudiko/Renders/Rudiko 4 bar 120 bpm.wav", 48000, 8 },
        { "tempo rounded in the name", { "--bpm=119.6" }, "Music/Bramblework/Rudiko/Renders/Rudiko 4 bar 120 bpm.wav", 48000, 16 * 60 / 119.6 },
        { "slowest tempo", { "--bpm", "20", "length=1 BAR" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 20 bpm.wav", 48000, 12 },
        { "rate and output", { "--bpm=120", "--rate", "44100", "--out", "$S/out.wav" }, "out.wav", 44100, 8 },
        { "relative output", { "--out", "relative.wav", "length=1 BAR" }, "relative.wav", 48000, 4 * 60 / 124.0 },
        { "factory preset", { "--preset", "Snare Rise 2" }, "Music/Bramblework/Rudiko/Renders/Rudiko 8 bar 124 bpm.wav", 48000, 32 * 60 / 124.0 },
        { "factory preset, any case", { "--preset", "rim rise 1" }, "Music/Bramblework/Rudiko/Renders/Rudiko 2 bar 124 bpm.wav", 48000, 8 * 60 / 124.0 },
        { "preset then a setting", { "--preset=Snare Rise 2", "length=1 BAR" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 124 bpm.wav", 48000, 4 * 60 / 124.0 },
        { "user preset file", { "--preset-file", "$S/user.rudikopreset" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 124 bpm.wav", 48000, 4 * 60 / 124.0 },
        { "settings of every kind", { "length=2 bars", "filterEnd=2500", "pingPong=off", "latch=true", "keyTrack=1", "trigger=LOOP", "model=CLAP", "rateEnd=1/64", "tune=-12", "volume=6", "--bpm", "140" }, "Music/Bramblework/Rudiko/Renders/Rudiko 2 bar 140 bpm.wav", 48000, 8 * 60 / 140.0 },
        { "choices by index", { "length=0", "model=2" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 124 bpm.wav", 48000, 4 * 60 / 124.0 },
        { "sample layered", { "--sample", "$S/sample.wav", "length=1 BAR" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 124 bpm.wav", 48000, 4 * 60 / 124.0 },
        { "forced replace", { "--out", "$S/existing.wav", "--force", "length=1 BAR" }, "existing.wav", 48000, 4 * 60 / 124.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        addFixtures (scratch);
        const auto before = scratch.files();

        const auto run = scratch.run (argsOf (c.args));
        const auto expected = scratch.home.getChildFile (c.written);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        // Standard output must be exactly the written file's full path and one newline.
        EXPECT_EQ (run.out, expected.getFullPathName() + "\n");
        // Standard error may carry other text, but no line in the tool's own error format.
        EXPECT_FALSE (run.err.contains ("rudiko-render:")) << run.err;

        const auto wav = readWav (expected);
        ASSERT_TRUE (wav.readable);
        // Whatever the sample rate, the file must be 24-bit stereo.
        EXPECT_EQ (wav.bits, 24u);
        EXPECT_EQ (wav.channels, 2u);
        EXPECT_EQ (wav.rate, c.rate);
        // At least floor(minSeconds * rate) frames: the defaults need 7.7419 * 48000, so 371612
        // frames.
        EXPECT_GE (wav.frames, static_cast<juce::int64> (std::floor (c.minSeconds * c.rate)));

        // Exactly that file is new or changed; every other file is as it was.
        auto after = scratch.files();
        // The written file is removed from both listings, and what remains must match exactly, so
        // any other file created or touched fails the case.
        after.erase (expected.getRelativePathFrom (scratch.home));
        auto unchanged = before;
        unchanged.erase (expected.getRelativePathFrom (scratch.home));
        EXPECT_EQ (after, unchanged);
    }
}

TEST (RenderTool, BadInvocationsFailWithOneLineAndWriteNothing)
{
    // Each message must be part of the single error line the tool prints.
    const BadCase cases[]{
        { "unknown option", { "--frobnicate" }, "unknown option --frobnicate" },
        { "option without its value", { "--bpm" }, "--bpm needs a value" },
        { "stray word", { "loud" }, "unexpected argument \"loud\"" },
        { "flag with a value", { "--force=yes" }, "--force takes no value" },
        { "unknown preset", { "--preset", "Snare Rise 99" }, "unknown preset \"Snare Rise 99\"" },
        { "both preset kinds", { "--preset", "Snare Rise 2", "--preset-file", "$S/user.rudikopreset" }, "either --preset or --preset-file" },
        { "missing preset file", { "--preset-file", "$S/nope.rudikopreset" }, "preset file not found" },
        { "preset file of another kind", { "--preset-file", "$S/other.xml" }, "not a Rudiko preset file" },
        { "preset file that is not XML", { "--preset-file", "$S/notaudio.txt" }, "not a Rudiko preset file" },
        { "unknown parameter", { "loudness=3" }, "unknown parameter \"loudness\"" },
        { "empty parameter ID", { "=3" }, "unknown parameter \"\"" },
        { "unparsable number", { "filterEnd=abc" }, "\"abc\" is not a number (filterEnd)" },
        { "number with trailing text", { "filterEnd=2500Hz" }, "\"2500Hz\" is not a number" },
        { "not a number at all", { "tune=nan" }, "is not a number" },
        { "empty value", { "swing=" }, "\"\" is not a number" },
        { "above the range", { "filterEnd=30000" }, "filterEnd=30000 is out of range (20 to 20000)" },
        { "below the range", { "tune=-12.5" }, "tune=-12.5 is out of range (-12 to 12)" },
        { "unknown choice", { "length=9 BARS" }, "\"9 BARS\" is not a choice of length" },
        { "choice index past the list", { "model=6" }, "\"6\" is not a choice of model" },
        { "choice index that is not whole", { "length=1.5" }, "\"1.5\" is not a choice of length" },
        { "unreadable switch", { "latch=maybe" }, "\"maybe\" is not a value of latch" },
        { "tempo too slow", { "--bpm", "10" }, "--bpm 10 is out of range (20 to 400)" },
        { "tempo too fast", { "--bpm=500" }, "--bpm 500 is out of range (20 to 400)" },
        { "tempo not a number", { "--bpm", "fast" }, "--bpm \"fast\" is not a number" },
        { "rate zero", { "--rate", "0" }, "--rate 0 is out of range" },
        { "rate too high", { "--rate", "768000" }, "--rate 768000 is out of range" },
        { "rate with a fraction", { "--rate", "44100.9" }, "--rate 44100.9 is not a whole number" },
        { "preset nested without end", { "--preset-file", "$S/deep.rudikopreset" }, "not a Rudiko preset file" },
        { "preset cut in its start tag", { "--preset-file", "$S/cut.rudikopreset" }, "not a Rudiko preset file" },
        { "sample that is a FIFO", { "--sample", "$S/pipe.wav" }, "couldn't read the sample file" },
        { "missing sample", { "--sample", "$S/gone.wav" }, "sample file not found" },
        { "sample that is not audio", { "--sample", "$S/notaudio.txt" }, "couldn't read the sample file" },
        { "output exists", { "--out", "$S/existing.wav" }, "output file exists" },
        { "output in a missing folder", { "--out", "$S/nowhere/x.wav" }, "output folder does not exist" },
        { "output below a file", { "--out", "$S/notaudio.txt/x.wav" }, "output folder does not exist" },
        { "output is a folder", { "--out", "$S/folder" }, "--out is a folder" },
        { "output is a folder, forced", { "--out", "$S/folder", "--force" }, "--out is a folder" },
        { "output is a FIFO", { "--out", "$S/pipe.wav" }, "not a regular file" },
        { "output is a FIFO, forced", { "--out", "$S/pipe.wav", "--force" }, "not a regular file" },
        { "output is a link to a file, forced", { "--out", "$S/link.wav", "--force" }, "not a regular file" },
        { "output is a link to a device, forced", { "--out", "$S/null.wav", "--force" }, "not a regular file" },
        { "MIDI note without --midi", { "--midi-note", "40" }, "--midi-note needs --midi" },
        { "MIDI note too high", { "--midi", "--midi-note", "128" }, "--midi-note 128 is out of range (0 to 127)" },
        { "MIDI note below 0", { "--midi", "--midi-note=-1" }, "--midi-note -1 is out of range (0 to 127)" },
        { "MIDI note not a number", { "--midi", "--midi-note", "snare" }, "--midi-note \"snare\" is not a number" },
        { "MIDI note not whole", { "--midi", "--midi-note", "38.5" }, "--midi-note 38.5 is not a whole number" },
        { "MIDI note without its value", { "--midi", "--midi-note" }, "--midi-note needs a value" },
        { "both --out and --midi", { "--out", "$S/x.wav", "--midi", "$S/x.mid" }, "either --out or --midi" },
        { "empty --midi= path", { "--midi=" }, "--midi= needs a file path" },
        { "MIDI file exists", { "--midi", "$S/existing.mid" }, "output file exists" },
        { "MIDI file in a missing folder", { "--midi", "$S/nowhere/x.mid" }, "output folder does not exist" },
        { "MIDI file is a folder, forced", { "--midi", "$S/folder", "--force" }, "--midi is a folder" },
        { "MIDI file is a FIFO, forced", { "--midi", "$S/pipe.wav", "--force" }, "--midi is not a regular file" },
        { "MIDI file is a link to a file, forced", { "--midi", "$S/link.wav", "--force" }, "--midi is not a regular file" },
        { "MIDI file is a link to a device, forced", { "--midi=$S/null.wav", "--force" }, "--midi is not a regular file" },
        { "MIDI with a bad setting", { "--midi", "$S/new.mid", "length=9 BARS" }, "\"9 BARS\" is not a choice of length" },
        { "MIDI with a bad tempo", { "--midi", "--bpm", "401" }, "--bpm 401 is out of range" },
        { "MIDI with an unknown preset", { "--preset", "Nope", "--midi" }, "unknown preset \"Nope\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        addFixtures (scratch);
        // The FIFO and the links are added only for the failure cases.
        addSpecialFiles (scratch);
        const auto before = scratch.files();

        const auto run = scratch.run (argsOf (c.args));
        // Any nonzero exit passes, including -1 for a signal.
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        const auto lines = run.errLines();
        // Exactly one non-empty line on standard error, carrying the tool's prefix.
        ASSERT_EQ (lines.size(), 1) << run.err;
        EXPECT_TRUE (lines[0].startsWith ("rudiko-render: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.message)) << lines[0];

        // Sizes and modification times are unchanged, and both keep files still hold their text.
        EXPECT_EQ (scratch.files(), before);
        EXPECT_EQ (scratch.home.getChildFile ("existing.wav").loadFileAsString(), "keep");
        EXPECT_EQ (scratch.home.getChildFile ("existing.mid").loadFileAsString(), "keep");
    }
}

namespace
{
// note holds the last note-on seen across all tracks. tempo is in microseconds per quarter note
// and is set only when the file has exactly one tempo event; otherwise it is 0.
struct MidiInfo
{
    bool readable = false;
    int type = -1, tracks = 0, ticks = 0, notes = 0, note = -1, tempo = 0;
    double endTick = 0.0;
};

MidiInfo readMidi (const juce::File& file)
{
    MidiInfo info;
    juce::MidiFile midi;
    juce::FileInputStream in (file);
    // readFrom reports the file's type through its third argument; a file that won't open or parse
    // gives readable false.
    if (!in.openedOk() || !midi.readFrom (in, true, &info.type))
        return info;
    info.readable = true;
    info.tracks = midi.getNumTracks();
    // A positive time format is a count of ticks per quarter note.
    info.ticks = midi.getTimeFormat();
    // The time of the last event, in ticks as the file stores them.
    info.endTick = midi.getLastTimestamp();
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    if (tempos.getNumEvents() == 1)
        info.tempo = juce::roundToInt (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote() * 1e6);
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
            {
                ++info.notes;
                info.note = event->message.getNoteNumber();
            }
    return info;
}
} // namespace

TEST (RenderTool, MidiInvocationsWriteOneMidiFileAndPrintItsPath)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> args;
        const char* written;
        int note;
        double bpm;
        int bars;
    };
    // A value after --midi that looks like a setting or an option is not taken as its path, so the
    // default name is used.
    const Case cases[]{
        { "defaults", { "--midi" }, "Music/Bramblework/Rudiko/Renders/Rudiko 4 bar 124 bpm.mid", 38, 124, 4 },
        { "a setting after --midi is no path", { "--midi", "length=1 BAR", "--bpm", "120" }, "Music/Bramblework/Rudiko/Renders/Rudiko 1 bar 120 bpm.mid", 38, 120, 1 },
        { "an option after --midi is no path", { "--midi", "--bpm=20", "length=16 BARS" }, "Music/Bramblework/Rudiko/Renders/Rudiko 16 bar 20 bpm.mid", 38, 20, 16 },
        { "path and note", { "--midi", "$S/x.mid", "--midi-note", "42" }, "x.mid", 42, 124, 4 },
        { "inline relative path", { "--midi=relative.mid", "--midi-note=0", "--bpm", "400" }, "relative.mid", 0, 400, 4 },
        { "highest note", { "--midi", "y.mid", "--midi-note", "127" }, "y.mid", 127, 124, 4 },
        { "forced replace", { "--midi", "$S/existing.mid", "--force", "length=0" }, "existing.mid", 38, 124, 1 },
        { "factory preset", { "--preset", "Snare Rise 2", "--midi" }, "Music/Bramblework/Rudiko/Renders/Rudiko 8 bar 124 bpm.mid", 38, 124, 8 },
        { "sample and rate are accepted and change nothing", { "--midi", "z.mid", "--sample", "$S/sample.wav", "--rate", "44100" }, "z.mid", 38, 124, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        addFixtures (scratch);
        const auto before = scratch.files();

        const auto run = scratch.run (argsOf (c.args));
        const auto expected = scratch.home.getChildFile (c.written);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.out, expected.getFullPathName() + "\n");
        EXPECT_TRUE (run.err.isEmpty()) << run.err;

        const auto midi = readMidi (expected);
        ASSERT_TRUE (midi.readable);
        EXPECT_EQ (midi.type, 1);
        EXPECT_EQ (midi.tracks, 2);
        // Format 1, two tracks, 960 ticks per quarter note.
        EXPECT_EQ (midi.ticks, 960);
        EXPECT_GT (midi.notes, 0);
        EXPECT_EQ (midi.note, c.note);
        EXPECT_EQ (midi.tempo, juce::roundToInt (60e6 / c.bpm));
        // bars * 4 quarter notes * 960 ticks, within one tick: four bars end at 15360.
        EXPECT_NEAR (midi.endTick, c.bars * 4 * 960, 1.0);

        auto after = scratch.files();
        after.erase (expected.getRelativePathFrom (scratch.home));
        auto unchanged = before;
        unchanged.erase (expected.getRelativePathFrom (scratch.home));
        EXPECT_EQ (after, unchanged);
        // A MIDI run renders no audio file anywhere under home.
        EXPECT_TRUE (scratch.home.findChildFiles (juce::File::findFiles, true, "Rudiko*.wav").isEmpty());
    }
}

TEST (RenderTool, MidiFilesAreNumberedApartFromAudio)
{
    Scratch scratch;
    const auto renders = scratch.home.getChildFile (rendersPath);
    ASSERT_EQ (scratch.run (argsOf ({ "length=1 BAR" })).exitCode, 0);
    // A WAV rendered first does not push the first MIDI file onto a numbered name; only the second
    // MIDI file with the same stem gets the 2 suffix.
    for (const char* name : { "Rudiko 1 bar 124 bpm.mid", "Rudiko 1 bar 124 bpm2.mid" })
    {
        const auto run = scratch.run (argsOf ({ "--midi", "length=1 BAR" }));
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.out, renders.getChildFile (name).getFullPathName() + "\n");
    }
    // The audio file from the first run is still there.
    EXPECT_TRUE (renders.getChildFile ("Rudiko 1 bar 124 bpm.wav").existsAsFile());
}

TEST (RenderTool, AFailedMidiWriteLeavesNoFileBehind)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> args;
        const char* where;
    };
    // 16 bars of 1/64 notes make far more MIDI data than the file size limit allows.
    const Case cases[]{
        { "into the renders folder", { "--midi", "length=16 BARS", "rateEnd=1/64" }, "the Renders folder" },
        { "to a new file", { "--midi", "$S/new.mid", "length=16 BARS", "rateEnd=1/64" }, "new.mid" },
        { "over an existing file", { "--midi", "$S/existing.mid", "--force", "length=16 BARS", "rateEnd=1/64" }, "existing.mid" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        ASSERT_TRUE (scratch.home.getChildFile ("existing.mid").replaceWithText ("keep"));
        // No file may grow past 512 bytes: room for the error line, not for a 16-bar roll of 1/64s.
        const auto run = scratch.run (c.args, "ulimit -f 1");
        EXPECT_NE (run.exitCode, 0);
        const auto lines = run.errLines();
        ASSERT_EQ (lines.size(), 1) << run.err;
        // The single error line names the failed MIDI write and ends with where it was going.
        EXPECT_TRUE (lines[0].startsWith ("rudiko-render: Couldn't write the MIDI file: ")) << lines[0];
        EXPECT_TRUE (lines[0].endsWith (c.where)) << lines[0];
        EXPECT_TRUE (run.out.isEmpty());

        // No .mid file other than existing.mid may remain anywhere under home, so no partly
        // written file is left.
        for (const auto& [path, stamp] : scratch.files())
            EXPECT_FALSE (path.endsWith (".mid") && path != "existing.mid") << path << " stayed behind";
    }
}

TEST (RenderTool, ListingsPrintAndRenderNothing)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> args;
        std::initializer_list<const char*> shows;
        int lines;
    };
    // With no user presets in the scratch home the preset listing is 12 lines, and the parameter
    // listing is a header plus 53 lines. In the help case, --help is combined with an out-of-range
    // --bpm and must still exit 0; its line count is not checked.
    const Case cases[]{
        { "presets", { "--list-presets" }, { "Snare Rise 1\n", "Snare Rise 9\n", "Clap Rise 1\n", "Rim Rise 1\n", "Noise Rise 1\n" }, 12 },
        // A header and the 53 parameters, each with its default and its range or choices.
        { "parameters", { "--list-params" }, { "filterEnd", "1400", "20 to 20000", "8 BARS", "1/64", "MIDI NOTE | LOOP", "off | on", "S&H" }, 54 },
        { "help", { "--help", "--bpm", "9" }, { "Usage: rudiko-render", "--list-params", "--force" }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        const auto run = scratch.run (argsOf (c.args));
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
        for (const char* text : c.shows)
            EXPECT_TRUE (run.out.contains (text)) << text;
        // A negative count skips the line check.
        if (c.lines >= 0)
        {
            EXPECT_EQ (juce::StringArray::fromLines (run.out.trimEnd()).size(), c.lines);
        }
        // Listings and help must not render any WAV.
        EXPECT_TRUE (scratch.home.findChildFiles (juce::File::findFiles, true, "*.wav").isEmpty());
    }
}

TEST (RenderTool, ListedUserPresetsCanBeRenderedByName)
{
    Scratch scratch;
    const auto presets = scratch.home.getChildFile ("Music/Bramblework/Rudiko/Presets");
    ASSERT_TRUE (presets.createDirectory());
    // The tool finds user presets in the Presets folder under HOME.
    ASSERT_TRUE (presets.getChildFile ("Big Riser.rudikopreset").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<RudikoPreset name="Big Riser" version="1.0.0">
  <Param id="length" value="1"/>
</RudikoPreset>
)"));

    // The user preset must be listed directly after Noise Rise 1.
    EXPECT_TRUE (scratch.run (argsOf ({ "--list-presets" })).out.contains ("Noise Rise 1\nBig Riser\n"));
    const auto run = scratch.run (argsOf ({ "--preset", "Big Riser" }));
    EXPECT_EQ (run.exitCode, 0) << run.err;
    // The preset's length of 1 gives a 2-bar name, just as length=0 gives 1 bar in the good cases.
    EXPECT_TRUE (run.out.endsWith ("Rudiko 2 bar 124 bpm.wav\n")) << run.out;
}

TEST (RenderTool, AFailedWriteLeavesNoFileBehind)
{
    // A file size limit makes the write fail half-way, as a full disk would.
    struct Case
    {
        const char* what;
        std::vector<juce::String> args;
    };
    const Case cases[]{
        { "into the renders folder", {} },
        { "to a new --out file", { "--out", "$S/new.wav" } },
        { "over an existing file", { "--out", "$S/existing.wav", "--force" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        // The existing file holds "keep" so that a forced replace can be seen.
        ASSERT_TRUE (scratch.home.getChildFile ("existing.wav").replaceWithText ("keep"));
        // In 512-byte blocks (the unit the 1-block MIDI case relies on), 64 allows 32768 bytes,
        // far below a default four-bar 24-bit stereo render.
        const auto run = scratch.run (c.args, "ulimit -f 64");
        EXPECT_NE (run.exitCode, 0);
        const auto lines = run.errLines();
        ASSERT_EQ (lines.size(), 1) << run.err;
        // One line naming the failed audio write.
        EXPECT_TRUE (lines[0].contains ("Couldn't write the audio file")) << lines[0];
        EXPECT_TRUE (run.out.isEmpty());

        // No .wav may remain except existing.wav, so a partly written file must be removed.
        for (const auto& [path, stamp] : scratch.files())
            EXPECT_FALSE (path.endsWith (".wav") && path != "existing.wav") << path << " stayed behind";
    }
}

TEST (RenderTool, RepeatedRendersGetNumberedNames)
{
    Scratch scratch;
    const auto renders = scratch.home.getChildFile (rendersPath);
    // Each rerun with the same settings gets the next number, and the first keeps the plain name.
    for (const char* name : { "Rudiko 1 bar 124 bpm.wav", "Rudiko 1 bar 124 bpm2.wav", "Rudiko 1 bar 124 bpm3.wav" })
    {
        const auto run = scratch.run (argsOf ({ "length=1 BAR" }));
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.out, renders.getChildFile (name).getFullPathName() + "\n");
    }
    // Three files, none overwritten.
    EXPECT_EQ (renders.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 3);
}

TEST (RenderTool, SameSettingsGiveTheSameAudio)
{
    Scratch scratch;
    // a and b differ only in trigger=LOOP, while c changes the model.
    ASSERT_EQ (scratch.run (argsOf ({ "length=1 BAR", "--out", "a.wav" })).exitCode, 0);
    ASSERT_EQ (scratch.run (argsOf ({ "length=1 BAR", "--out", "b.wav", "trigger=LOOP" })).exitCode, 0);
    ASSERT_EQ (scratch.run (argsOf ({ "length=1 BAR", "--out", "c.wav", "model=DEEP" })).exitCode, 0);

    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (scratch.home.getChildFile ("a.wav").loadFileAsData (a));
    ASSERT_TRUE (scratch.home.getChildFile ("b.wav").loadFileAsData (b));
    ASSERT_TRUE (scratch.home.getChildFile ("c.wav").loadFileAsData (c));
    // Byte-for-byte equal, header included: this render does not change with trigger=LOOP, and
    // separate runs give the same file.
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a == c); // settings do reach the render
}
