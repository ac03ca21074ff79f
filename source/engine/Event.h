#pragma once

namespace rk
{

// One timed note event for the engine.
struct Event
{
    int offset = 0;        // sample offset in the block, 0 to block length - 1
    bool noteOn = true;    // false for a note-off
    int note = 60;         // MIDI note; -1 means all notes (all-notes-off, all-sound-off, the editor's stop)
    float velocity = 1.0f; // 0 to 1
    bool preview = false;  // the editor's play event: the roll it starts is always latched
};

// The host's transport for one block; false and 0 when the host tells nothing.
struct Transport
{
    bool playing = false;
    double ppqPosition = 0.0; // quarter notes at the block's first sample
};

} // namespace rk
