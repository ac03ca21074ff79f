#pragma once

#include "Delay.h"
#include "FilterSweep.h"
#include "Reverb.h"
#include "Settings.h"

namespace rk
{

// The chain after the voices: filter sweep, drive, bit-crush, delay, reverb, then width, LFO pan,
// volume and soft clip. Runs in every chunk so tails ring out after the roll.
class EffectsChain
{
public:
    // Sizes the delay lines (4 s at sampleRate Hz) and work buffers, sets the reverb's rate, then reset().
    // Allocates: never call on the audio thread.
    void prepare (double sampleRate, int maximumBlockSize);

    // Clears the sound (filter, crush, delay, reverb); the output gains are kept. Never allocates.
    void reset() noexcept;

    // In place over one chunk of n samples. progress is the roll's 0 to 1, lfo the chunk's LFO value,
    // bpm already limited to 20 to 400. Control values are taken once per chunk. Audio thread; never allocates.
    void process (float* left, float* right, int n, const Settings& s, double bpm, float progress, float lfo) noexcept;

    // Read-only views for tests and displays.
    const FilterSweep& filter() const noexcept { return filterSweep; }
    const Delay& delay() const noexcept { return delayLine; }
    bool reverbIdle() const noexcept { return reverb.isIdle(); }
    float outputGainLeft() const noexcept { return gainLeft; }
    float outputGainRight() const noexcept { return gainRight; }

private:
    void processChunk (float* left, float* right, int n, const Settings& s, double bpm, float progress, float lfo) noexcept;

    double sampleRate = 48000.0;
    FilterSweep filterSweep;
    int crushCounter = 0;
    float crushHeldLeft = 0.0f, crushHeldRight = 0.0f;
    Delay delayLine;
    Reverb reverb;
    float gainLeft = 1.0f, gainRight = 1.0f;
};

} // namespace rk
