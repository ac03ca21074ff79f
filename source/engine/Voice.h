#pragma once

#include "SampleData.h"
#include "VoiceParams.h"

#include <array>
#include <cstdint>

namespace rk
{

// A decaying exponential: the level starts at 1 and is multiplied by `multiplier` every sample.
struct VoiceEnvelope
{
    float level = 0.0f;
    float multiplier = 0.0f;
};

// A topology-preserving state-variable filter: two state values, then the coefficients.
struct VoiceFilter
{
    float s1 = 0.0f;
    float s2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.0f;
};

// The noise seed of voice k (0 to 31) of an engine's pool, as the engine's prepare step sets it:
// 0x9E3779B9 XOR ((k + 1) × 16777619 + 1) in 32-bit unsigned arithmetic.
constexpr uint32_t voiceNoiseSeed (int k) noexcept
{
    return 0x9E3779B9u ^ (static_cast<uint32_t> (k + 1) * 16777619u + 1u);
}

static_assert (voiceNoiseSeed (0) == 0x9F37782Du && voiceNoiseSeed (1) == 0x9C377A9Eu
               && voiceNoiseSeed (31) == 0xBE374BD8u);

// One sounding snare hit. All members are public: the engine sets `sampleRate`,
// `active`, `noiseState` and `sample` directly (prepare, reset, sample hand-over) and reads
// `velocityGain`, `toneEnv` and `noiseEnv` for voice stealing. Allocates nothing, never throws.
struct Voice
{
    // (Re)starts the voice with a hit's start record; `sampleData` is the engine's current sample or null.
    void trigger (const VoiceParams& params, const SampleData* sampleData) noexcept;

    // If active, adds the next `count` samples into left[0..count) and right[0..count) (never clears
    // them), then runs the end test (also when count <= 0).
    void render (float* left, float* right, int count) noexcept;

    // Convenience for the engine: stop at once, no fade (reset, sample change).
    void stop() noexcept
    {
        active = false;
        sample = nullptr;
    }

    // Convenience for the engine's stealing rule: velocityGain × max(toneEnv level, noiseEnv level).
    float loudness() const noexcept
    {
        return velocityGain * (toneEnv.level > noiseEnv.level ? toneEnv.level : noiseEnv.level);
    }

    float sampleRate = 48000.0f;     // fs, set by the engine's prepare step
    bool active = false;             // the voice is sounding; only active voices render
    int32_t model = 0;               // model index, clamped to 0..5 at trigger
    int64_t samplesSinceTrigger = 0; // samples rendered since the trigger
    float velocityGain = 0.0f;       // velocity curve gain
    float panLeft = 1.0f;            // constant-power pan gains
    float panRight = 1.0f;
    float body = 0.0f; // copied from the start record
    float snap = 0.0f;
    float synthGain = 0.0f; // copied from the start record
    float sampleGain = 0.0f;
    std::array<float, 2> toneFreq{}; // base frequencies of the two oscillators in Hz
    float sweepDepth = 0.0f;         // depth of the oscillators' pitch sweep
    std::array<float, 2> phase{};    // oscillator phases, 0 to 1
    VoiceEnvelope pitchEnv;
    VoiceEnvelope toneEnv;
    VoiceEnvelope noiseEnv;
    VoiceEnvelope clickEnv;
    VoiceFilter filter1; // the noise and tone filters
    VoiceFilter filter2;
    uint32_t noiseState = voiceNoiseSeed (0); // state of the voice's own white-noise generator
    const SampleData* sample = nullptr;       // the sample being played; null when off or finished
    double samplePos = 0.0;                   // read position in sample frames
    double sampleStep = 0.0;                  // position increment per output sample
    float sampleEnv = 0.0f;                   // level of the sample layer's envelope
    float sampleEnvCoef = 1.0f;               // per-sample multiplier of sampleEnv
};

} // namespace rk
