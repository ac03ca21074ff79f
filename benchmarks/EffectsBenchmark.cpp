#include "EffectsChain.h"
#include "Lfo.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

// One second of audio at 48 kHz through the chain with every stage working, in the engine's
// 32-sample chunks with a fresh LFO value per chunk. The "realtime" counter is the multiple of
// real time: seconds of audio processed per second of CPU.
void effectsChainEverythingOn (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int chunk = 32;
    constexpr int seconds = 1;
    constexpr int length = (int) sampleRate * seconds;

    rk::Settings s;
    s.filterType = 0;
    s.filterStart = 200.0f;
    s.filterEnd = 8000.0f;
    s.filterRes = 0.6f;
    s.drive = 0.5f;
    s.crush = 0.5f;
    s.delayTime = 4;
    s.delayFeedback = 0.6f;
    s.delayMix = 0.4f;
    s.pingPong = true;
    s.reverbMix = 0.5f;
    s.fxRise = 1.0f;
    s.width = 1.5f;
    s.lfoShape = 0;
    s.lfoSync = true;
    s.lfoRate = 6;
    s.lfoDest1 = rk::lfoFilter;
    s.lfoDepth1 = 0.5f;
    s.lfoDest2 = rk::lfoPan;
    s.lfoDepth2 = 0.5f;

    rk::EffectsChain chain;
    chain.prepare (sampleRate, 512);
    rk::Lfo lfo;

    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> sourceLeft ((size_t) length), sourceRight ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        sourceLeft[(size_t) i] = noise (random);
        sourceRight[(size_t) i] = noise (random);
    }

    std::vector<float> left ((size_t) length), right ((size_t) length);

    for (auto _ : state)
    {
        state.PauseTiming();
        left = sourceLeft;
        right = sourceRight;
        state.ResumeTiming();

        for (int pos = 0; pos < length; pos += chunk)
        {
            const float progress = (float) pos / (float) length;
            const float value = lfo.advance (s, 128.0, progress, chunk, sampleRate);
            chain.process (left.data() + pos, right.data() + pos, chunk, s, 128.0, progress, value);
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    state.counters["realtime"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK (effectsChainEverythingOn)->Unit (benchmark::kMillisecond);

} // namespace
