// Offline render speed, reported as "xRealtime": seconds of rendered audio per CPU second.
// Covers what the "DRAG AUDIO" button and rudiko-render do, apart from writing the file.
#include "OfflineRender.h"

#include <benchmark/benchmark.h>

namespace
{
void render (benchmark::State& state, const rk::Settings& settings, double bpm)
{
    const int bars = OfflineRender::barsOf (settings);
    double audioSeconds = 0.0;

    for (auto _ : state)
    {
        const auto rendered = OfflineRender::renderBuildUp (settings, bars, bpm, 48000.0, nullptr);
        benchmark::DoNotOptimize (rendered.left.get());
        audioSeconds += rendered.length / rendered.sampleRate;
    }

    state.counters["xRealtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// The default preset ("Snare Rise 1"): 4 bars at 124 BPM and its ring-out.
void BM_RenderDefault (benchmark::State& state)
{
    render (state, rk::Settings{}, 124.0);
}

// 16 bars from 1/2 up to 1/64 with every effect on and the LFO on two targets.
void BM_RenderEverythingOn (benchmark::State& state)
{
    rk::Settings s;
    s.roll.length = 4;
    s.roll.rateStart = 0;
    s.roll.rateEnd = 8;
    s.roll.humanize = 0.5f;
    s.roll.spread = 0.8f;
    s.decay = 1.0f;
    s.filterRes = 0.7f;
    s.drive = 0.8f;
    s.crush = 0.6f;
    s.delayMix = 0.5f;
    s.delayFeedback = 0.7f;
    s.reverbMix = 0.6f;
    s.reverbSize = 0.95f;
    s.width = 1.6f;
    s.lfoDest1 = 1;
    s.lfoDepth1 = 0.8f;
    s.lfoDest2 = 3;
    s.lfoDepth2 = 0.7f;
    render (state, s, 124.0);
}
} // namespace

BENCHMARK (BM_RenderDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderEverythingOn)->Unit (benchmark::kMillisecond);
