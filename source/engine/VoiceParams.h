#pragma once

#include <cstdint>
#include <type_traits>

namespace rk
{

// The start record of one hit. The engine fills it from the block's
// rk::Settings and the hit; rk::Voice::trigger clamps what needs clamping.
// Defaults describe a centred, full-velocity hit of a fresh instance without a sample.
struct VoiceParams
{
    int32_t model = 0;       // snare model index: 0 HOUSE, 1 TIGHT, 2 CLAP, 3 RIM, 4 NOISE, 5 DEEP
    float pitch = 0.0f;      // total pitch offset in semitones
    float body = 0.55f;      // level of the tone layer, 0 to 1
    float snap = 0.65f;      // level of the filtered-noise layer, 0 to 1
    float decay = 0.45f;     // decay control, 0 to 1
    float color = 0.55f;     // brightness control, 0 to 1
    float velocity = 1.0f;   // 0 to 1
    float pan = 0.0f;        // -1 (left) to +1 (right)
    float synthGain = 1.0f;  // linear gain of the synthesised layer (0 = off)
    float sampleGain = 0.0f; // linear gain of the sample layer (0 = off)
};

static_assert (std::is_trivially_copyable_v<VoiceParams>, "a plain value record");

} // namespace rk
