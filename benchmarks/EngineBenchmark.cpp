// Engine throughput, reported as "xRealtime": seconds of 48 kHz audio per CPU second.
#include "Engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Every rig prepares its engine at this rate, and both the transport advance and the xRealtime
// conversion divide by it.
constexpr double sampleRate = 48000.0;

// One engine and a single block of stereo buffer, which each process call overwrites, so memory
// stays at blockSize floats per channel however long a run is.
struct Rig
{
    explicit Rig (int blockSize) :
        block (blockSize), left ((size_t) blockSize), right ((size_t) blockSize)
    {
        engine.prepare (sampleRate, blockSize);
    }

    // Runs `samples` samples in blocks; the first block carries the events. Returns the last peak.
    void run (const rk::Settings& settings,
              double bpm,
              int64_t samples,
              rk::Transport* transport = nullptr,
              const rk::Event* events = nullptr,
              int numEvents = 0)
    {
        // The last block is shorter when samples is not a multiple of block: 48000 samples in
        // blocks of 512 gives 93 full blocks and a final 384.
        for (int64_t done = 0; done < samples; done += block)
        {
            const int n = (int) std::min<int64_t> (block, samples - done);
            // Without a transport each block gets a default Transport; with one, the engine sees a
            // copy at the position reached so far.
            rk::Transport t = transport != nullptr ? *transport : rk::Transport{};
            engine.process (left.data(), right.data(), n, settings, bpm, t, events, numEvents);
            // Events go with the first block only, so the note is not sent again on every block.
            events = nullptr;
            numEvents = 0;

            // This advances the host position by n samples in quarter notes: at 400 BPM a
            // 512-sample block moves 512 * 400 / 60 / 48000, about 0.0711 quarters.
            if (transport != nullptr)
                transport->ppqPosition += n * bpm / 60.0 / sampleRate;
        }

        // This keeps the compiler from dropping processing whose output is never read.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    int block;
    rk::Engine engine;
    std::vector<float> left, right;
};

// kIsRate divides the total audio seconds by the measured time, so 1 s of audio per iteration over
// 10 iterations taking 0.1 s reads 100.
void reportRealtime (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["xRealtime"] =
        benchmark::Counter (audioSecondsPerIteration * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// A whole default build-up (4 bars at 124 BPM) started by a note, plus two seconds of tail.
void BM_DefaultRoll (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    const rk::Settings settings;
    constexpr double bpm = 124.0;
    const rk::Event note;
    // Sixteen quarters at 124 BPM is about 7.74 s; with 2 s of tail that gives about 467612
    // samples.
    const auto samples = (int64_t) ((16.0 * 60.0 / bpm + 2.0) * sampleRate);

    for (auto _ : state)
    {
        // The reset is inside the timed loop, so its cost counts in each iteration, and every
        // iteration starts from the same state.
        rig.engine.reset();
        rig.run (settings, bpm, samples, nullptr, &note, 1);
    }

    reportRealtime (state, (double) samples / sampleRate);
}

// Every voice busy: 16 bars of 1/64 at 400 BPM locked to a playing host, long decay, a sample layer,
// every effect on and the LFO on two targets.
void BM_WorstCase (benchmark::State& state)
{
    Rig rig ((int) state.range (0));

    rk::SampleData sample;
    sample.sampleRate = 44100.0;
    sample.left.resize (88200);
    sample.right.resize (88200);
    uint32_t noise = 1;

    for (size_t i = 0; i < sample.left.size(); ++i)
    {
        // A fixed-seed linear congruential step gives the same noise on every run; the signed cast
        // times about 2^-31 maps it to roughly -1..1.
        noise = noise * 1664525u + 1013904223u;
        sample.left[i] = (float) (int32_t) noise * 4.6566e-10f;
        sample.right[i] = -sample.left[i];
    }

    rig.engine.sample = &sample;

    rk::Settings settings;
    settings.roll.length = 4;
    settings.roll.rateStart = 8;
    settings.roll.rateEnd = 8;
    settings.roll.tighten = 0.0f;
    settings.loop = true;
    settings.decay = 1.0f;
    settings.sampleLevel = 0.0f;
    settings.filterType = 2;
    settings.drive = 0.6f;
    settings.crush = 0.4f;
    settings.delayMix = 0.5f;
    settings.delayFeedback = 0.8f;
    settings.reverbMix = 0.6f;
    settings.lfoSync = false;
    settings.lfoHz = 7.0f;
    settings.lfoDest1 = rk::lfoFilter;
    settings.lfoDepth1 = 0.5f;
    settings.lfoDest2 = rk::lfoPitch;
    settings.lfoDepth2 = 0.2f;
    constexpr double bpm = 400.0;

    // The transport is playing from position 0, and run advances ppqPosition, so the roll keeps
    // moving across iterations instead of restarting.
    rk::Transport transport{ true, 0.0 };
    // This runs before the timed loop, so the measured half-seconds start with the pool already
    // filled.
    rig.run (settings, bpm, (int64_t) sampleRate, &transport); // fill the pool

    const auto samples = (int64_t) sampleRate / 2;
    int64_t activeVoices = 0;

    for (auto _ : state)
    {
        rig.run (settings, bpm, samples, &transport);

        state.PauseTiming();
        // The count is summed each iteration and divided by the iteration count below, so "voices"
        // is the mean number active after each half-second.
        for (const auto& voice : rig.engine.voices)
            activeVoices += voice.active ? 1 : 0;
        state.ResumeTiming();
    }

    reportRealtime (state, (double) samples / sampleRate);
    state.counters["voices"] = (double) activeVoices / (double) state.iterations();
}

// No roll and every tail decayed: the cost of just being loaded.
void BM_Idle (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    const rk::Settings settings;
    const rk::Event note;
    // A note starts the roll; the event and 60 s of audio that follow let every tail decay before
    // timing, and the timed runs carry no events.
    rig.run (settings, 124.0, (int64_t) (sampleRate * 0.5), nullptr, &note, 1);
    const rk::Event stop{ 0, false, -1, 0.0f, false };
    rig.run (settings, 124.0, (int64_t) (sampleRate * 60.0), nullptr, &stop, 1);

    const auto samples = (int64_t) sampleRate;

    for (auto _ : state)
        rig.run (settings, 124.0, samples);

    reportRealtime (state, (double) samples / sampleRate);
}

// Each benchmark runs at block sizes 64 and 512, which reach the Rig through state.range(0).
BENCHMARK (BM_DefaultRoll)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WorstCase)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Idle)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);

} // namespace
