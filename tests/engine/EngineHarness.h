#pragma once

#include "Engine.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace rktest
{

// One voice start seen from outside: the absolute sample it started at and the voice that took it.
struct VoiceStart
{
    int64_t sample = 0;
    int voice = 0;
};

// Drives an engine block by block the way a host does and works out, from each voice's
// samplesSinceTrigger after every block, the exact sample at which every voice started.
// Exact as long as no voice starts twice, or starts and ends, within one block.
class EngineHarness
{
public:
    explicit EngineHarness (double sampleRate = 48000.0, int maxBlock = 512) :
        engine (std::make_unique<rk::Engine>()), left ((size_t) maxBlock), right ((size_t) maxBlock)
    {
        engine->prepare (sampleRate, maxBlock);
        settings.roll.humanize = 0.0f;
    }

    double qps() const { return bpm / 60.0 / engine->sampleRate; }

    // One block of n samples (n <= maxBlock) with the given events.
    void block (int n, const std::vector<rk::Event>& events = {})
    {
        std::array<int64_t, rk::Engine::numVoices> before{};
        std::array<bool, rk::Engine::numVoices> wasActive{};

        for (int k = 0; k < rk::Engine::numVoices; ++k)
        {
            before[(size_t) k] = voice (k).samplesSinceTrigger;
            wasActive[(size_t) k] = voice (k).active;
        }

        const rk::Transport transport{ hostPlaying, ppq };
        engine->process (left.data(), right.data(), n, settings, bpm, transport, events.data(), (int) events.size());

        std::vector<VoiceStart> fresh;

        for (int k = 0; k < rk::Engine::numVoices; ++k)
        {
            const auto& v = voice (k);

            if (v.active && (!wasActive[(size_t) k] || v.samplesSinceTrigger != before[(size_t) k] + n))
                fresh.push_back ({ now + n - v.samplesSinceTrigger, k });
        }

        std::sort (fresh.begin(), fresh.end(), [] (auto& a, auto& b)
                   {
                       return a.sample < b.sample;
                   });
        starts.insert (starts.end(), fresh.begin(), fresh.end());

        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });

        now += n;

        if (hostPlaying)
            ppq += n * qps();
    }

    // Runs until `total` samples have passed since the harness started, in blocks of blockSize.
    void runUntil (int64_t total, int blockSize)
    {
        while (now < total)
            block ((int) std::min<int64_t> (blockSize, total - now));
    }

    // Starts at or after `from` (absolute samples).
    std::vector<VoiceStart> startsFrom (int64_t from) const
    {
        std::vector<VoiceStart> result;
        for (const auto& s : starts)
            if (s.sample >= from)
                result.push_back (s);
        return result;
    }

    const rk::Voice& voice (int k) const { return engine->voices[(size_t) k]; }

    std::unique_ptr<rk::Engine> engine;
    rk::Settings settings;
    double bpm = 120.0;
    bool hostPlaying = false;
    double ppq = 0.0;
    int64_t now = 0;
    float peak = 0.0f;
    std::vector<VoiceStart> starts;
    std::vector<float> left, right;
};

inline rk::Event noteOn (int offset, int note = 60, float velocity = 1.0f, bool preview = false)
{
    return { offset, true, note, velocity, preview };
}

inline rk::Event noteOff (int offset, int note = 60) { return { offset, false, note, 0.0f, false }; }

} // namespace rktest
