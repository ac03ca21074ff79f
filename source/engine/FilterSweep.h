#pragma once

#include "Settings.h"

namespace rk
{

// The filter that follows the roll: a state-variable filter whose cutoff sweeps exponentially from
// filterStart to filterEnd over the roll, moved by the LFO and smoothed once per chunk.
class FilterSweep
{
public:
    // Once per chunk: moves the cutoff towards the sweep's target and computes the coefficients.
    // progress 0 to 1, lfo -1 to 1, sampleRate in Hz.
    void update (const Settings& s, float progress, float lfo, double sampleRate) noexcept;

    // In place over n samples of both channels with the coefficients of the last update.
    void process (float* left, float* right, int n) noexcept;

    // Clears the integrator states and forgets the smoothed cutoff.
    void reset() noexcept;

    // Smoothed cutoff in Hz after the last update; 0 before the first one.
    float cutoff() const noexcept;

    // True when the last update found the filter inaudible (LOW-PASS near the top, HIGH-PASS at the bottom).
    bool bypassed() const noexcept { return bypass; }

    // True when process() would turn silence into silence: bypassed, or every state exactly zero.
    bool isSilent() const noexcept { return bypass || (s1[0] == 0.0f && s1[1] == 0.0f && s2[0] == 0.0f && s2[1] == 0.0f); }

private:
    float s1[2]{}, s2[2]{};
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    int type = 0;
    bool bypass = true;
    float smoothedLogCutoff = -1.0f; // below 0: unset, jump to the first target
};

} // namespace rk
