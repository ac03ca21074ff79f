#include "MidiExport.h"

#include "Library.h"
#include "OfflineRender.h"
#include "PluginProcessor.h"
#include "Schedule.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace MidiExport
{
namespace
{
    double limitedTempo (double bpm) noexcept
    {
        return juce::jlimit (20.0, 400.0, bpm);
    }

    int tickOf (double quarters) noexcept
    {
        return static_cast<int> (std::llround (quarters * ticksPerQuarter));
    }

    void report (const StatusCallback& onStatus)
    {
        if (onStatus)
            onStatus (writeFailedMessage);
    }

    // The whole file in memory, so nothing reaches the disk before it is complete.
    bool serialise (const juce::MidiFile& file, juce::MemoryOutputStream& out)
    {
        return file.writeTo (out, 1) && out.getDataSize() > 0;
    }
} // namespace

Notes notesOf (const rk::RollSettings& roll, double bpm)
{
    Notes result;
    result.endTick = tickOf (rk::lengthQuartersOf (roll));

    // 28 KB of hits: kept off the stack of whoever asks.
    std::unique_ptr<rk::HitArray> hits (new (std::nothrow) rk::HitArray());
    if (hits == nullptr)
        return result;

    // The engine limits the tempo the same way before it builds the schedule, and plays only the
    // hits that fall before the end of the roll's length.
    const int count = rk::buildSchedule (roll, limitedTempo (bpm), *hits);
    const double lengthQuarters = rk::lengthQuartersOf (roll);

    result.notes.reserve (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        const rk::Hit& hit = (*hits)[static_cast<size_t> (i)];
        if (!(hit.position < lengthQuarters))
            break;
        Note note;
        // Two notes of one pitch cannot start on one tick (readers would pair their note-offs
        // wrongly), so a hit humanised onto the tick of the hit before it goes a tick later.
        note.tick = tickOf (hit.position);
        if (!result.notes.empty())
            note.tick = std::max (note.tick, result.notes.back().tick + 1);
        note.velocity = juce::jlimit (1, 127, static_cast<int> (std::lround (hit.velocity * 127.0f)));
        result.notes.push_back (note);
    }

    // Each note rings until the next hit or for a 1/32 note, never past the roll's end, and lasts
    // at least one tick (two hits humanised onto one tick still get a note each).
    for (size_t i = 0; i < result.notes.size(); ++i)
    {
        Note& note = result.notes[i];
        int off = std::min (note.tick + maxNoteTicks, result.endTick);
        if (i + 1 < result.notes.size())
            off = std::min (off, result.notes[i + 1].tick);
        note.length = std::max (1, off - note.tick);
        result.endTick = std::max (result.endTick, note.tick + note.length);
    }
    return result;
}

juce::MidiFile fileOf (const rk::RollSettings& roll, double bpm, int noteNumber)
{
    bpm = limitedTempo (bpm);
    const Notes notes = notesOf (roll, bpm);
    const int note = juce::jlimit (0, 127, noteNumber);

    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (static_cast<int> (std::lround (60000000.0 / bpm))), 0.0);
    // 4/4 with the standard 24 MIDI clocks per click and eight 32nds per quarter note (the
    // framework's own time-signature event writes 1 and 96 there).
    const juce::uint8 fourFour[]{ 0xff, 0x58, 0x04, 4, 2, 24, 8 };
    tempoTrack.addEvent (juce::MidiMessage (fourFour, static_cast<int> (sizeof (fourFour))), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::endOfTrack(), notes.endTick);

    // Note-offs go before note-ons of the same tick, so a note ending where the next begins is
    // never read as overlapping it.
    struct Timed
    {
        int tick;
        bool on;
        int velocity;
    };
    std::vector<Timed> events;
    events.reserve (notes.notes.size() * 2);
    for (const Note& n : notes.notes)
    {
        events.push_back ({ n.tick, true, n.velocity });
        events.push_back ({ n.tick + n.length, false, 0 });
    }
    std::stable_sort (events.begin(), events.end(), [] (const Timed& a, const Timed& b)
                      {
                          return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
                      });

    juce::MidiMessageSequence noteTrack;
    noteTrack.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0);
    for (const Timed& e : events)
    {
        auto message = e.on ? juce::MidiMessage::noteOn (midiChannel, note, static_cast<juce::uint8> (e.velocity))
                            : juce::MidiMessage::noteOff (midiChannel, note);
        noteTrack.addEvent (message, e.tick);
    }
    noteTrack.addEvent (juce::MidiMessage::endOfTrack(), notes.endTick);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (tempoTrack);
    file.addTrack (noteTrack);
    return file;
}

juce::String fileNameFor (int bars, double bpm)
{
    return OfflineRender::baseNameFor (bars, bpm) + ".mid";
}

bool writeToFile (const rk::RollSettings& roll, double bpm, int note, const juce::File& target, bool replaceExisting)
{
    if (target == juce::File() || target.isDirectory() || OfflineRender::existsButIsNotARegularFile (target))
        return false;
    if (target.exists() && !replaceExisting)
        return false;

    juce::MemoryOutputStream data;
    if (!serialise (fileOf (roll, bpm, note), data))
        return false;

    if (target.exists() && !target.deleteFile())
        return false;

    bool written = false;
    {
        juce::FileOutputStream out (target);
        written = out.openedOk() && out.write (data.getData(), data.getDataSize());
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    // The stream's last flush reports nothing, so a full disk shows only in the file's size.
    written = written && target.getSize() == static_cast<juce::int64> (data.getDataSize());
    if (!written)
        target.deleteFile();
    return written;
}

bool writeToFile (const RudikoProcessor& processor, const juce::File& target, int note, bool replaceExisting, const StatusCallback& onStatus)
{
    const rk::Settings settings = processor.readSettings();
    if (writeToFile (settings.roll, processor.hostTempo.load(), note, target, replaceExisting))
        return true;
    report (onStatus);
    return false;
}

juce::File writeToLibrary (const RudikoProcessor& processor, const StatusCallback& onStatus, int note)
{
    const juce::File target = OfflineRender::libraryTarget (processor, ".mid");
    if (target == juce::File() || !writeToFile (processor, target, note, false, {}))
    {
        report (onStatus);
        return {};
    }
    return target;
}
} // namespace MidiExport
