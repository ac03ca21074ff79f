#pragma once

#include "Settings.h"

#include <array>
#include <vector>

namespace rk
{

// Delay length in quarter notes for each delay time choice, "1/32" to "1/4D".
extern const std::array<double, 7> delayQuarters;

// Tempo-synced stereo delay with an optional ping-pong and a low-passed feedback path. It also
// builds the reverb send, which takes the dry signal and the echoes.
class Delay
{
public:
    // Echoes below this (about -180 dB) count as silence.
    static constexpr float quietLevel = 1.0e-9f;

    // Work buffers for one 32-sample chunk, no delay line yet. Allocates.
    Delay();

    // Delay lines of 4 seconds at sampleRate (Hz) plus 4 samples, work buffers of
    // max(maximumBlockSize, 32) samples, all zero. Allocates.
    void prepare (double sampleRate, int maximumBlockSize);

    // Silences the lines and the feedback filter and forgets the smoothed delay time. Never allocates.
    void reset() noexcept;

    // Per chunk of n <= capacity() samples: reads the echoes into the tap buffers, writes the chunk
    // into the lines and fills the reverb send. Mixes are gains 0 to 1, bpm in beats per minute.
    void process (const float* left, const float* right, int n, const Settings& s, double bpm, float delayMix, float reverbMix) noexcept;

    int capacity() const noexcept { return (int) tapLeft.size(); }
    int lineLength() const noexcept { return (int) lineLeft.size(); }

    // Smoothed delay time in samples; below 0 until the first chunk after a reset.
    double delaySamples() const noexcept { return smoothedDelay; }

    // True when everything written over the whole line length was below quietLevel: silent input
    // then gives silent taps and is skipped.
    bool isQuiet() const noexcept;

    std::vector<float> tapLeft, tapRight;   // the echoes of the last chunk
    std::vector<float> sendLeft, sendRight; // the reverb input of the last chunk

private:
    template <bool Gliding, bool PingPong>
    void run (const float* left, const float* right, int n, double target, float feedback, float delayMix, float reverbMix) noexcept;
    float writtenPeak (int n) const noexcept;
    void skip (int n, double target) noexcept;

    std::vector<float> lineLeft, lineRight;
    double sampleRate = 48000.0;
    int writeIndex = 0;
    double smoothedDelay = -1.0;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    int quietSamples = 0; // how long everything written has been below quietLevel
};

} // namespace rk
