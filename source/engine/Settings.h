#pragma once

#include <cstdint>
#include <type_traits>

namespace rk
{

// The part of the settings that shapes a roll: the only input of buildSchedule.
// Fields carry parameter values in their own units; consumers clamp and convert.
struct RollSettings
{
    int32_t length = 2;
    int32_t rateStart = 1;
    int32_t rateEnd = 6;
    bool smooth = false;
    float rateCurve = 0.55f;
    float swing = 0.0f;
    float humanize = 0.1f;
    int32_t gap = 0;
    float velStart = 0.35f;
    float velEnd = 1.0f;
    float velCurve = 0.6f;
    float accent = 0.3f;
    float pitchRise = 5.0f;
    float pitchCurve = 0.7f;
    float tighten = 0.5f;
    float spread = 0.25f;
};

// Plain snapshot of every parameter, taken once per block. Defaults equal a fresh instance.
struct Settings
{
    RollSettings roll;
    bool loop = false;
    bool latch = false;
    bool keyTrack = false;
    int32_t model = 0;
    float tune = 0.0f;
    float body = 0.55f;
    float snap = 0.65f;
    float decay = 0.45f;
    float color = 0.55f;
    float synthLevel = 0.0f;
    float sampleLevel = -60.0f;
    int32_t filterType = 1;
    float filterStart = 60.0f;
    float filterEnd = 1400.0f;
    float filterRes = 0.25f;
    float filterCurve = 0.65f;
    float drive = 0.15f;
    float crush = 0.0f;
    int32_t delayTime = 4;
    float delayFeedback = 0.35f;
    float delayMix = 0.08f;
    bool pingPong = true;
    float reverbSize = 0.7f;
    float reverbDamp = 0.45f;
    float reverbMix = 0.16f;
    float fxRise = 0.45f;
    float width = 1.0f;
    int32_t lfoShape = 0;
    bool lfoSync = true;
    int32_t lfoRate = 6;
    float lfoHz = 2.0f;
    float lfoRise = 0.0f;
    int32_t lfoDest1 = 1;
    int32_t lfoDest2 = 0;
    float lfoDepth1 = 0.0f;
    float lfoDepth2 = 0.0f;
    float volume = -3.0f;
};

static_assert (std::is_trivially_copyable_v<Settings>, "snapshots are copied between threads");

} // namespace rk
