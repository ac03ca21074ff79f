#include "Schedule.h"

#include <benchmark/benchmark.h>

// The longest roll: 16 bars from 1/2 to 1/64, humanised. Rebuilt at the start of every audio block.
static void longestRoll (benchmark::State& state)
{
    rk::RollSettings s;
    s.length = 4;
    s.rateStart = 0;
    s.rateEnd = 8;
    s.humanize = 1.0f;
    s.smooth = state.range (0) != 0;
    rk::HitArray hits{};

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (rk::buildSchedule (s, 124.0, hits));
        benchmark::ClobberMemory();
    }

    // Share of a 64-sample block at 48 kHz (1.333 ms) spent per call, in percent.
    state.counters["blockShare%"] = benchmark::Counter ((64.0 / 48000.0) / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (longestRoll)->Arg (0)->Arg (1)->ArgName ("smooth");
