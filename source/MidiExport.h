#pragma once

#include "Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class RudikoProcessor;

// The build-up as a Standard MIDI File: one note per scheduled hit, so the roll can drive any
// drum kit. The hits are rk::buildSchedule's, exactly what the engine plays. Message thread (or a
// tool's main thread); nothing here touches the processor's engine.
namespace MidiExport
{
using StatusCallback = std::function<void (const juce::String&)>;

inline constexpr const char* writeFailedMessage = "Couldn't write the MIDI file";

inline constexpr int ticksPerQuarter = 960;
inline constexpr int defaultNote = 38;   // General MIDI acoustic snare
inline constexpr int midiChannel = 10;   // General MIDI percussion
inline constexpr int maxNoteTicks = 120; // a 1/32 note
inline constexpr const char* trackName = "Rudiko";

// One note of the file, in ticks from the start of the roll.
struct Note
{
    int tick = 0;
    int length = 1;
    int velocity = 1; // 1..127
};

// The notes of the roll in time order, and where the file ends (the roll's whole length with its
// drop gap, later only when a humanised last hit rounds onto the final tick).
struct Notes
{
    std::vector<Note> notes;
    int endTick = 0;
};

// The hits the engine would play for these roll settings at bpm (limited to 20..400), as notes:
// each at its nearest tick, except that a hit humanised onto the tick of the one before it starts a
// tick after that one.
Notes notesOf (const rk::RollSettings& roll, double bpm);

// Format 1: a tempo track (tempo and 4/4) and one note track named "Rudiko" on channel 10.
juce::MidiFile fileOf (const rk::RollSettings& roll, double bpm, int note = defaultNote);

// "Rudiko <bars> bar <tempo> bpm.mid", the tempo rounded to the nearest integer.
juce::String fileNameFor (int bars, double bpm);

// Writes the file for settings at bpm to target. A target that exists is replaced only when
// replaceExisting is set and it is a plain file (never a folder, link, FIFO or device). What was
// written is removed again when the write fails. Returns false on any failure.
bool writeToFile (const rk::RollSettings& roll, double bpm, int note, const juce::File& target, bool replaceExisting);

// The processor's current settings and tempo to target, as above; on failure calls onStatus (when
// set) with writeFailedMessage.
bool writeToFile (const RudikoProcessor& processor, const juce::File& target, int note, bool replaceExisting, const StatusCallback& onStatus = {});

// A new numbered file in the library's renders folder ("Rudiko 4 bar 124 bpm.mid", then
// "... bpm2.mid"). Returns it, or an empty juce::File after calling onStatus with writeFailedMessage.
juce::File writeToLibrary (const RudikoProcessor& processor, const StatusCallback& onStatus, int note = defaultNote);
} // namespace MidiExport
