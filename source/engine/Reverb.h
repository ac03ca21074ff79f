#pragma once

#include <array>
#include <vector>

namespace rk
{

// juce::Reverb's algorithm (FreeVerb tunings: per channel eight parallel combs into four series
// all-passes, 10 ms linear parameter ramps), with every sample computed by the same operations in the
// same order, so the output is bit for bit the same. It runs block-wise: the JUCE class spends most
// of its time on an integer modulo per delay line per sample.
//
// It also knows when it has died away: once every value it stored over its longest line was below
// quietLevel, its state is cleared and chunks of silent input are skipped until sound returns.
class Reverb
{
public:
    // Values below this (about -180 dB) count as silence in the state.
    static constexpr float quietLevel = 1.0e-9f;

    struct Parameters
    {
        float roomSize = 0.5f;
        float damping = 0.5f;
        float wetLevel = 0.33f;
        float dryLevel = 0.4f;
        float width = 1.0f;
        float freezeMode = 0.0f;
    };

    // Default parameters at 44.1 kHz, as juce::Reverb starts. Allocates.
    Reverb();

    // Sizes the lines for sampleRate (Hz), clears them and settles the ramps. Allocates.
    void setSampleRate (double sampleRate);

    // New targets, reached over 10 ms. Never allocates.
    void setParameters (const Parameters& newParameters) noexcept;

    // Clears every line; the parameter ramps carry on.
    void reset() noexcept;

    // In place over n samples of both channels. Never allocates.
    void processStereo (float* left, float* right, int n) noexcept;

    // True while the state is cleared and silent input is being skipped.
    bool isIdle() const noexcept { return idle; }

private:
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, steps = 0;

        void reset (double sampleRate, double seconds) noexcept;
        void setTarget (float value) noexcept;
        float next() noexcept;
        bool moving() const noexcept { return countdown > 0; }
    };

    static constexpr int numCombs = 8, numAllPasses = 4, maxChunk = 64;

    // A ring of size() samples. Past its end the buffer repeats the first mirrorLength samples (kept
    // up to date by the vector combs only), so a chunk can be read in one piece, plus slack for
    // reading whole groups of four.
    static constexpr int mirrorLength = maxChunk;

    struct Line
    {
        std::vector<float> buffer;
        int length = 0;
        int index = 0;
        float last = 0.0f; // the comb's damping low-pass

        int size() const noexcept { return length; }
        void setSize (int size);
    };

    void processChunk (float* left, float* right, int n) noexcept;
    template <bool Ramped>
    void runCombs (Line* combs, const float* input, float* output, int n) noexcept;
    template <bool Ramped>
    void runCombsVector (int n) noexcept;
    static void runAllPass (Line& line, float* io, int n) noexcept;
    float storedPeak (int n) const noexcept;
    void skip (float* left, float* right, int n) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    Line comb[2][numCombs], allPass[2][numAllPasses];
    Ramp damping, feedback, dryGain, wetGain1, wetGain2;

    // Per-sample ramp values and work buffers of one chunk.
    std::array<float, maxChunk> dampValues{}, feedbackValues{}, input{}, outLeft{}, outRight{};

    bool vectorCombs = false;
    int longestLine = 0;
    int quietSamples = 0; // how long everything stored has been below quietLevel
    bool idle = false;
};

} // namespace rk
