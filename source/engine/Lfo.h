#pragma once

#include "Settings.h"

#include <array>
#include <cstdint>

namespace rk
{

// Cycle length in quarter notes for each LFO rate choice, "4 BARS" to "1/32".
extern const std::array<double, 11> lfoRateQuarters;

// LFO targets in the order of the target choice.
enum LfoTarget
{
    lfoOff = 0,
    lfoFilter,
    lfoVolume,
    lfoPan,
    lfoPitch,
    lfoReverb,
    lfoDelay,
    lfoDrive
};

// Modulation depth on a target: the summed depths of both slots set to it (0 to 2).
float lfoDepth (const Settings& s, int target) noexcept;

// The engine's one oscillator, evaluated once per chunk. Audio thread only; never allocates.
struct Lfo
{
    double lfoPhase = 0.0;  // position in the cycle, 0 to 1
    float lfoValue = 0.0f;  // value of the current chunk, -1 to 1
    float holdValue = 0.0f; // current S&H level
    uint32_t holdGenerator = 0x9E3779B9u;

    // Per chunk of n samples: sets lfoValue from the current phase, then moves the phase on. bpm in
    // beats per minute, progress of the roll 0 to 1, sampleRate in Hz. Returns lfoValue.
    float advance (const Settings& s, double bpm, float progress, int n, double sampleRate) noexcept;

    // Phase 0, for a roll start or a loop wrap.
    void restart() noexcept;

    // Engine reset: phase and value 0. The S&H sequence carries on.
    void reset() noexcept;
};

} // namespace rk
