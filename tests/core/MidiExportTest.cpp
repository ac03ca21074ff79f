// The build-up as a MIDI file: written, read back by JUCE's reader and by mido (an independent
// reader), and compared note by note with the schedule the engine plays.

#include "MidiExport.h"
#include "../common/Scratch.h"
#include "PluginProcessor.h"
#include "Schedule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// One expected note: start tick, MIDI velocity from 1 to 127, and length in ticks.
struct Expected
{
    int tick, velocity, length;
};

// The schedule as notes, worked out here from buildSchedule alone: the hits the engine plays
// (before the roll's full length), nearest tick (a tick after the previous note when two land on
// one), velocity × 127 rounded (at least 1), each note until the next hit, a 1/32 note or the
// roll's end, whichever comes first, at least one tick.
struct Reference
{
    std::vector<Expected> notes;
    int moved = 0; // notes a tick past their nearest one
    int rollEndTick = 0;
    int endTick = 0;
};

Reference referenceOf (const rk::RollSettings& roll, double bpm)
{
    auto hits = std::make_unique<rk::HitArray>();
    const int count = rk::buildSchedule (roll, std::clamp (bpm, 20.0, 400.0), *hits);
    // The length index is clamped to 0..4 before indexing lengthBars. Times 4 gives the roll's
    // length in the same beats that hit positions use, at 960 ticks each.
    const double length = 4.0 * rk::lengthBars[static_cast<size_t> (std::clamp (roll.length, 0, 4))];

    Reference r;
    // For example, a 2-bar roll is 8 beats, so 7680 ticks.
    r.rollEndTick = static_cast<int> (std::llround (length * 960.0));
    // The loop stops at the first hit at or past the roll's end, so no later hit is counted.
    for (int i = 0; i < count && (*hits)[static_cast<size_t> (i)].position < length; ++i)
    {
        const auto& hit = (*hits)[static_cast<size_t> (i)];
        int tick = static_cast<int> (std::llround (hit.position * 960.0));
        // A hit that rounds to the previous note's tick or earlier is put one tick after it, so
        // ticks strictly increase. For example, 1000, 1000, 1001 become 1000, 1001, 1002, with
        // moved = 2.
        if (!r.notes.empty() && tick <= r.notes.back().tick)
        {
            tick = r.notes.back().tick + 1;
            ++r.moved;
        }
        // Only hits bunched by humanisation ever leave their nearest tick, and by very little.
        EXPECT_LE (std::abs (tick - hit.position * 960.0), 3.5);
        // Velocity 0.3 gives lround (38.1) = 38. A value rounding to 0 is raised to 1, since a
        // note-on at velocity 0 counts as a note-off in MIDI.
        r.notes.push_back ({ tick, std::max (1, static_cast<int> (std::lround (hit.velocity * 127.0f))), 0 });
    }
    r.endTick = r.rollEndTick;
    for (size_t i = 0; i < r.notes.size(); ++i)
    {
        // 120 ticks is a 1/32 note at 960 per quarter. For example, notes at 0 and 80 give the
        // first one 80 ticks, and a note at 7679 in a 7680-tick roll gets the minimum of 1.
        int end = std::min (r.notes[i].tick + 120, r.rollEndTick);
        if (i + 1 < r.notes.size())
            end = std::min (end, r.notes[i + 1].tick);
        r.notes[i].length = std::max (1, end - r.notes[i].tick);
        // endTick starts at the roll's end and grows only when a note ends after it.
        r.endTick = std::max (r.endTick, r.notes[i].tick + r.notes[i].length);
    }
    return r;
}

struct Case
{
    const char* what;
    rk::RollSettings roll;
    double bpm;
    int note;
    bool bunches = false; // humanisation puts some hits onto the tick of the hit before
};

// Builds RollSettings from values in a fixed order, with the rate curve defaulting to 0.55.
rk::RollSettings roll (int length, int rateStart, int rateEnd, bool smooth, float swing, float humanize, int gap, float curve = 0.55f)
{
    rk::RollSettings s;
    s.length = length;
    s.rateStart = rateStart;
    s.rateEnd = rateEnd;
    s.smooth = smooth;
    s.swing = swing;
    s.humanize = humanize;
    s.gap = gap;
    s.rateCurve = curve;
    return s;
}

std::vector<Case> cases()
{
    // The cases cover every length index from 0 to 4, steps and smooth rates, swing, humanisation,
    // drop gaps, the tempo limits (20, 400, and 500 clamped to 400), and notes 0 and 127.
    return {
        { "defaults", rk::RollSettings{}, 124.0, 38 },
        { "1 bar, steps, 1/4 to 1/16", roll (0, 1, 4, false, 0.0f, 0.0f, 0, 0.5f), 120.0, 38 },
        { "1 bar, smooth", roll (0, 1, 4, true, 0.0f, 0.0f, 0, 0.5f), 120.0, 38 },
        { "16 bars, steps, 1/2 to 1/64", roll (4, 0, 8, false, 0.0f, 0.0f, 0), 120.0, 38 },
        { "16 bars, smooth, 1/4 to 1/64", roll (4, 1, 8, true, 0.0f, 0.0f, 0), 120.0, 38 },
        { "swung sixteenths, steps", roll (2, 4, 4, false, 0.6f, 0.0f, 0), 124.0, 38 },
        { "swung eighths, smooth", roll (1, 2, 2, true, 1.0f, 0.0f, 0), 124.0, 38 },
        { "humanised, 124 bpm", roll (2, 1, 6, false, 0.0f, 1.0f, 0), 124.0, 38 },
        { "humanised 1/64 at 400 bpm (hits bunch onto one tick)", roll (4, 8, 8, false, 0.0f, 1.0f, 0), 400.0, 38, true },
        { "humanised smooth 1/64 at 400 bpm", roll (4, 1, 8, true, 0.0f, 1.0f, 0, 0.0f), 400.0, 38 },
        { "humanised at 20 bpm", roll (3, 1, 8, false, 0.0f, 1.0f, 0), 20.0, 38 },
        { "drop gap of 1 bar, 2 bars", roll (1, 1, 6, false, 0.0f, 0.2f, 4), 124.0, 38 },
        { "drop gap of 1/8, 16 bars, 20 bpm", roll (4, 1, 6, true, 0.0f, 0.3f, 1), 20.0, 38 },
        { "1 bar with the 1-bar gap", roll (0, 2, 8, false, 0.0f, 0.0f, 4), 400.0, 38 },
        { "tempo beyond the range is limited (500 as 400)", roll (2, 1, 6, false, 0.0f, 1.0f, 0), 500.0, 38 },
        { "another note", rk::RollSettings{}, 124.0, 42 },
        { "lowest note", roll (0, 1, 4, false, 0.0f, 0.0f, 0), 124.0, 0 },
        { "highest note", roll (0, 1, 4, false, 0.0f, 0.0f, 0), 124.0, 127 },
    };
}

int tempoOf (double bpm)
{
    // Microseconds per quarter at the clamped tempo, as a tempo meta event stores it. For example,
    // 124 bpm gives 60000000 / 124 = 483870.97, rounded to 483871.
    return static_cast<int> (std::llround (60000000.0 / std::clamp (bpm, 20.0, 400.0)));
}

// Runs the mido reader on the files; one JSON object per file, or nothing when it fails.
juce::Array<juce::var> readWithMido (const juce::StringArray& paths, const juce::File& scratch)
{
    // RUDIKO_MIDI_DUMP is joined by string-literal concatenation, so it must be a literal. Each
    // single quote in a path becomes '\'' so the shell passes the path unchanged.
    juce::String command = "/usr/bin/python3 '" RUDIKO_MIDI_DUMP "'";
    for (const auto& path : paths)
        command << " '" << path.replace ("'", "'\\''") << "'";
    const auto output = scratch.getChildFile ("mido.json");
    // Standard error goes to the same file, so a failure shows whatever the script printed.
    command << " >'" << output.getFullPathName() << "' 2>&1";

    const int status = std::system (command.toRawUTF8());
    juce::Array<juce::var> result;
    // system returns a wait status, read with the waitpid macros. A non-zero exit records a
    // failure and returns an empty array, which the caller's size assertion then stops on.
    if (!WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        ADD_FAILURE() << "mido failed: " << output.loadFileAsString();
        return result;
    }
    juce::StringArray lines;
    // trimEnd drops the final newline so no empty line is parsed. Each line left is one file's
    // JSON, in the order of paths.
    lines.addLines (output.loadFileAsString().trimEnd());
    for (const auto& line : lines)
        result.add (juce::JSON::parse (line));
    return result;
}

// Note-ons with their note-offs paired in order, per JUCE's reader.
struct ReadNote
{
    int tick, note, velocity, channel, length;
};

// Note-offs close the oldest open note-on first, whatever their note number. A note never closed
// keeps length -1, which no reference length of at least 1 can equal.
std::vector<ReadNote> notesOfTrack (const juce::MidiMessageSequence& track)
{
    std::vector<ReadNote> notes;
    std::vector<size_t> open;
    for (const auto* event : track)
    {
        const auto& m = event->message;
        // Timestamps are still in ticks here, since this test never converts them to seconds.
        const int tick = juce::roundToInt (m.getTimeStamp());
        if (m.isNoteOn())
        {
            notes.push_back ({ tick, m.getNoteNumber(), m.getVelocity(), m.getChannel(), -1 });
            open.push_back (notes.size() - 1);
        }
        else if (m.isNoteOff() && !open.empty())
        {
            notes[open.front()].length = tick - notes[open.front()].tick;
            open.erase (open.begin());
        }
    }
    return notes;
}

// Tick of the first end-of-track event, or -1 when the track has none, which no reference end can
// equal.
int endOfTrack (const juce::MidiMessageSequence& track)
{
    for (const auto* event : track)
        if (event->message.isEndOfTrackMetaEvent())
            return juce::roundToInt (event->message.getTimeStamp());
    return -1;
}
} // namespace

TEST (MidiExport, EveryNoteMatchesTheScheduleInBothReaders)
{
    rudikotest::ScratchFolder scratch;
    ASSERT_TRUE (scratch.isValid());

    const auto table = cases();
    juce::StringArray paths;
    std::vector<Reference> references;

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        SCOPED_TRACE (c.what);
        const auto file = scratch.file ("case" + juce::String (static_cast<int> (i)) + ".mid");
        // Written with replace off, under a name unique to the case.
        ASSERT_TRUE (MidiExport::writeToFile (c.roll, c.bpm, c.note, file, false));
        paths.add (file.getFullPathName());
        references.push_back (referenceOf (c.roll, c.bpm));
        // ref points at the vector's last element and is used only within this pass, before the
        // next push_back could move it.
        const Reference& ref = references.back();
        ASSERT_FALSE (ref.notes.empty());
        // With no humanisation no note may move, and the bunching case must move at least one, so
        // the tick-collision rule is really exercised.
        if (c.roll.humanize == 0.0f)
        {
            EXPECT_EQ (ref.moved, 0);
        }
        if (c.bunches)
        {
            EXPECT_GT (ref.moved, 0);
        }

        // JUCE's reader.
        juce::MidiFile midi;
        int type = -1;
        juce::FileInputStream in (file);
        ASSERT_TRUE (midi.readFrom (in, true, &type));
        // The file must be type 1 with 960 ticks per quarter and exactly two tracks, the tempo and
        // signature track first and the notes second.
        EXPECT_EQ (type, 1);
        EXPECT_EQ (midi.getTimeFormat(), 960);
        ASSERT_EQ (midi.getNumTracks(), 2);

        juce::MidiMessageSequence tempos, signatures;
        midi.findAllTempoEvents (tempos);
        midi.findAllTimeSigEvents (signatures);
        ASSERT_EQ (tempos.getNumEvents(), 1);
        EXPECT_EQ (tempos.getEventTime (0), 0.0);
        const auto* tempoData = tempos.getEventPointer (0)->message.getMetaEventData();
        // The tempo event holds three big-endian bytes, joined here into microseconds per quarter,
        // e.g. 483871 at 124 bpm.
        EXPECT_EQ ((tempoData[0] << 16) | (tempoData[1] << 8) | tempoData[2], tempoOf (c.bpm));
        ASSERT_EQ (signatures.getNumEvents(), 1);
        int numerator = 0, denominator = 0;
        signatures.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
        EXPECT_EQ (numerator, 4);
        EXPECT_EQ (denominator, 4);

        const auto& noteTrack = *midi.getTrack (1);
        ASSERT_GT (noteTrack.getNumEvents(), 0);
        const auto& name = noteTrack.getEventPointer (0)->message;
        EXPECT_TRUE (name.isTrackNameEvent());
        EXPECT_EQ (name.getTextFromTextMetaEvent(), "Rudiko");
        // The note track must open with its name event, and track 0 must carry no notes.
        EXPECT_EQ (notesOfTrack (*midi.getTrack (0)).size(), 0u);

        const auto read = notesOfTrack (noteTrack);
        ASSERT_EQ (read.size(), ref.notes.size());
        for (size_t n = 0; n < read.size(); ++n)
        {
            SCOPED_TRACE ("note " + std::to_string (n));
            EXPECT_EQ (read[n].tick, ref.notes[n].tick);
            EXPECT_EQ (read[n].velocity, ref.notes[n].velocity);
            EXPECT_EQ (read[n].length, ref.notes[n].length);
            EXPECT_EQ (read[n].note, c.note);
            // JUCE numbers channels from 1, so 10 is the General MIDI percussion channel.
            EXPECT_EQ (read[n].channel, 10);
            EXPECT_GE (read[n].velocity, 1);
        }
        // Both tracks end at the later of the roll's end and the last note's end.
        EXPECT_EQ (endOfTrack (noteTrack), ref.endTick);
        EXPECT_EQ (endOfTrack (*midi.getTrack (0)), ref.endTick);
        // Humanisation can push the last hit onto the final tick, never further than a note's tick.
        EXPECT_LE (ref.endTick - ref.rollEndTick, 1);
    }

    // mido, on every file the table wrote.
    const auto parsed = readWithMido (paths, scratch.folder);
    // One entry per written file in table order, so index i pairs with references[i].
    ASSERT_EQ (parsed.size(), static_cast<int> (table.size()));
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (table[i].what);
        const auto& file = parsed[static_cast<int> (i)];
        const Reference& ref = references[i];
        EXPECT_EQ (static_cast<int> (file["type"]), 1);
        EXPECT_EQ (static_cast<int> (file["ticks"]), 960);
        const auto* tracks = file["tracks"].getArray();
        ASSERT_NE (tracks, nullptr);
        ASSERT_EQ (tracks->size(), 2);

        const auto& tempoTrack = (*tracks)[0];
        ASSERT_EQ (tempoTrack["tempos"].size(), 1);
        // The tempo is the second element of its entry. Signatures carry numerator, denominator,
        // clocks per click and 32nds per quarter at indexes 1 to 4.
        EXPECT_EQ (static_cast<int> (tempoTrack["tempos"][0][1]), tempoOf (table[i].bpm));
        ASSERT_EQ (tempoTrack["signatures"].size(), 1);
        EXPECT_EQ (static_cast<int> (tempoTrack["signatures"][0][1]), 4);
        EXPECT_EQ (static_cast<int> (tempoTrack["signatures"][0][2]), 4);
        EXPECT_EQ (static_cast<int> (tempoTrack["signatures"][0][3]), 24);
        EXPECT_EQ (static_cast<int> (tempoTrack["signatures"][0][4]), 8);
        EXPECT_EQ (static_cast<int> (tempoTrack["end"]), ref.endTick);

        const auto& noteTrack = (*tracks)[1];
        EXPECT_EQ (noteTrack["name"].toString(), "Rudiko");
        EXPECT_EQ (static_cast<int> (noteTrack["end"]), ref.endTick);
        const auto& notes = noteTrack["notes"];
        ASSERT_EQ (notes.size(), static_cast<int> (ref.notes.size()));
        for (int n = 0; n < notes.size(); ++n)
        {
            SCOPED_TRACE ("note " + std::to_string (n));
            const auto& note = notes[n];
            EXPECT_EQ (static_cast<int> (note[0]), ref.notes[static_cast<size_t> (n)].tick);
            EXPECT_EQ (static_cast<int> (note[1]), table[i].note);
            EXPECT_EQ (static_cast<int> (note[2]), ref.notes[static_cast<size_t> (n)].velocity);
            EXPECT_EQ (static_cast<int> (note[3]), 10);
            EXPECT_EQ (static_cast<int> (note[4]), ref.notes[static_cast<size_t> (n)].length);
        }
    }
}

// Each refusal must leave things as they were: the existing file keeps its text, and the missing
// folder is not created. A link to a plain file is refused even with replace on, while the plain
// file itself may be replaced.
TEST (MidiExport, WritesOnlyNewFilesOrReplacesPlainOnes)
{
    rudikotest::ScratchFolder scratch;
    ASSERT_TRUE (scratch.isValid());
    const auto existing = scratch.file ("existing.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep"));
    ASSERT_TRUE (scratch.file ("folder.mid").createDirectory());
    ASSERT_EQ (mkfifo (scratch.file ("pipe.mid").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (existing.createSymbolicLink (scratch.file ("link.mid"), true));

    struct Refusal
    {
        const char* what;
        const char* name;
        bool replace;
    };
    const Refusal refusals[]{
        { "an existing file without replacing", "existing.mid", false },
        { "a folder", "folder.mid", true },
        { "a FIFO", "pipe.mid", true },
        { "a link to a plain file", "link.mid", true },
        { "a missing folder", "nowhere/x.mid", true },
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.what);
        EXPECT_FALSE (MidiExport::writeToFile (rk::RollSettings{}, 124.0, 38, scratch.file (r.name), r.replace));
    }
    EXPECT_EQ (existing.loadFileAsString(), "keep");
    EXPECT_FALSE (scratch.file ("nowhere").exists());

    // Replacing a plain existing file is allowed, and the result must read back as MIDI.
    EXPECT_TRUE (MidiExport::writeToFile (rk::RollSettings{}, 124.0, 38, existing, true));
    juce::MidiFile midi;
    juce::FileInputStream in (existing);
    EXPECT_TRUE (midi.readFrom (in));
}

TEST (MidiExport, LibraryFilesAreNumberedBesideTheRenders)
{
    RudikoProcessor processor;
    auto* length = processor.parameters.getParameter ("length");
    ASSERT_NE (length, nullptr);
    length->setValueNotifyingHost (length->convertTo0to1 (3.0f)); // 8 bars
    processor.hostTempo.store (127.6f);

    // The name rounds the tempo, so 127.6 bpm shows as 128.
    EXPECT_EQ (MidiExport::fileNameFor (8, 127.6), "Rudiko 8 bar 128 bpm.mid");

    juce::StringArray names;
    // Three exports with the same settings land in Renders. The first takes the plain name, and
    // later ones append 2 and 3 right after bpm with no space, so no earlier render is
    // overwritten.
    for (int i = 0; i < 3; ++i)
    {
        juce::String status;
        // The callback's last message is kept to explain a failed export.
        const auto file = MidiExport::writeToLibrary (processor, [&status] (const juce::String& s)
                                                      {
                                                          status = s;
                                                      });
        ASSERT_TRUE (file.existsAsFile()) << status;
        EXPECT_EQ (file.getParentDirectory().getFileName(), "Renders");
        names.add (file.getFileName());
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        EXPECT_TRUE (midi.readFrom (in));
        EXPECT_EQ (midi.getNumTracks(), 2);
    }
    EXPECT_EQ (names, juce::StringArray ({ "Rudiko 8 bar 128 bpm.mid", "Rudiko 8 bar 128 bpm2.mid", "Rudiko 8 bar 128 bpm3.mid" }));
}
