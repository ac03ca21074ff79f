#!/usr/bin/python3
"""Reads Standard MIDI Files with mido (a reader independent of JUCE) and prints, per file, one
JSON object: file type, ticks per quarter note, and per track its name, tempos, time signatures (with clocks per click and 32nds per quarter),
notes (absolute tick, note, velocity, channel 1..16, length in ticks) and end-of-track tick.
Exits non-zero when a file cannot be parsed."""

import json
import sys

import mido


def dump(path):
    mid = mido.MidiFile(path)
    tracks = []
    for track in mid.tracks:
        tick = 0
        name = None
        tempos, signatures, notes = [], [], []
        open_notes = {}
        end = None
        for msg in track:
            tick += msg.time
            if msg.type == "track_name":
                name = msg.name
            elif msg.type == "set_tempo":
                tempos.append([tick, msg.tempo])
            elif msg.type == "time_signature":
                signatures.append([tick, msg.numerator, msg.denominator,
                                   msg.clocks_per_click, msg.notated_32nd_notes_per_beat])
            elif msg.type == "end_of_track":
                end = tick
            elif msg.type == "note_on" and msg.velocity > 0:
                notes.append([tick, msg.note, msg.velocity, msg.channel + 1, None])
                open_notes.setdefault((msg.channel, msg.note), []).append(len(notes) - 1)
            elif msg.type == "note_off" or (msg.type == "note_on" and msg.velocity == 0):
                waiting = open_notes.get((msg.channel, msg.note), [])
                if not waiting:
                    raise ValueError("note-off without a note-on at tick %d" % tick)
                index = waiting.pop(0)
                notes[index][4] = tick - notes[index][0]
        if any(waiting for waiting in open_notes.values()):
            raise ValueError("a note is never released")
        tracks.append({"name": name, "tempos": tempos, "signatures": signatures,
                       "notes": notes, "end": end})
    return {"path": path, "type": mid.type, "ticks": mid.ticks_per_beat, "tracks": tracks}


def main():
    for path in sys.argv[1:]:
        try:
            print(json.dumps(dump(path)))
        except Exception as error:  # any parse failure is a failed test
            print("%s: %s" % (path, error), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
