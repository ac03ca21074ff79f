// The audio thread must never touch the heap: every allocation and free made while counting is an error.
#include "Engine.h"
#include "Schedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
// These are process-wide because the replaced operator new and delete serve every thread. Relaxed
// order is enough, since the counts are read only after the measured work is done.
std::atomic<bool> counting{ false };
std::atomic<long> allocations{ 0 };
std::atomic<long> frees{ 0 };

// Counts the request before trying it, so a failed allocation still counts. A size of 0 becomes 1
// so new of size 0 still returns a distinct non-null pointer. Alignments above max_align_t go
// through posix_memalign, since malloc only guarantees max_align_t.
void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);

    if (size == 0)
        size = 1;

    void* p = nullptr;
    if (alignment > alignof (std::max_align_t))
    {
        if (posix_memalign (&p, alignment, size) != 0)
            p = nullptr;
    }
    else
    {
        p = std::malloc (size);
    }

    return p;
}

// Deleting null is not heap traffic and is not counted. free also releases memory from
// posix_memalign, so aligned and plain deletes share this path.
void release (void* p) noexcept
{
    if (p != nullptr && counting.load (std::memory_order_relaxed))
        frees.fetch_add (1, std::memory_order_relaxed);

    std::free (p);
}

// The throwing forms of new abort on failure instead of throwing bad_alloc.
void* allocateOrAbort (std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate (size, alignment))
        return p;
    std::abort();
}

// Counts the heap traffic of one scope.
struct HeapCounter
{
    // Zeroes the counts before switching counting on, so traffic from earlier tests and setup is
    // left out.
    HeapCounter()
    {
        allocations = 0;
        frees = 0;
        counting = true;
    }

    // The counts stay readable after the scope ends.
    ~HeapCounter() { counting = false; }

    long total() const { return allocations.load() + frees.load(); }
};
} // namespace

// Every form of new goes through allocate (plain, array, aligned and nothrow), so no heap path
// escapes the count.
void* operator new (std::size_t size) { return allocateOrAbort (size); }
void* operator new[] (std::size_t size) { return allocateOrAbort (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrAbort (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrAbort (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, (std::size_t) a);
}
// Every form of delete goes through release, whatever size or alignment it is given.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }

TEST (EngineRealtime, TheCounterSeesHeapUse)
{
    long seen = 0;
    {
        HeapCounter counter;
        auto p = std::make_unique<int> (3);
        std::vector<float> v (100);
        // Read inside the scope. p and v are destroyed before counter, so their frees are counted
        // too, but seen holds only what happened up to here: at least one allocation each.
        seen = counter.total();
    }
    EXPECT_GE (seen, 2);
}

// Thousands of blocks of every size with notes, latching, previews, "LOOP" with host jumps and stops,
// every LFO shape and target, a sample layer, auditions, stolen voices, sample hand-overs and resets.
TEST (EngineRealtime, ProcessNeverTouchesTheHeap)
{
    // The engine, buffers and sample data are all set up before the counter starts, so only the
    // loop is measured.
    constexpr int maxBlock = 1024;
    auto engine = std::make_unique<rk::Engine>();
    engine->prepare (48000.0, maxBlock);
    std::vector<float> left (maxBlock), right (maxBlock);

    rk::SampleData sample;
    sample.sampleRate = 44100.0;
    sample.left.assign (30000, 0.25f);
    sample.right.assign (30000, -0.25f);

    std::array<rk::Event, 8> events{};
    rk::Settings settings;
    settings.sampleLevel = -6.0f;
    settings.crush = 0.3f;
    settings.delayMix = 0.4f;
    settings.lfoDepth1 = 0.7f;
    settings.lfoDepth2 = 0.4f;
    settings.roll.humanize = 0.5f;
    rk::Transport transport;
    double bpm = 124.0;
    uint32_t random = 12345;
    // A linear congruential step on a captured integer, deterministic from run to run and free of
    // allocation. The low 8 bits are shifted out before the modulo.
    auto next = [&random] (uint32_t range)
    {
        random = random * 1664525u + 1013904223u;
        return (int) ((random >> 8) % range);
    };

    HeapCounter counter;

    for (int blockIndex = 0; blockIndex < 6000; ++blockIndex)
    {
        // Block sizes run from 1 to 1024, the prepared maximum.
        const int n = 1 + next (maxBlock);

        // Walk every LFO shape and both slots over every target; change the roll now and then.
        settings.lfoShape = (blockIndex / 50) % 6;
        settings.lfoDest1 = (blockIndex / 7) % 8;
        settings.lfoDest2 = (blockIndex / 11) % 8;
        settings.lfoSync = (blockIndex / 300) % 2 == 0;
        settings.lfoRise = (float) (blockIndex % 3) * 0.5f;
        settings.model = (blockIndex / 40) % 6;
        settings.latch = (blockIndex / 500) % 2 == 1;
        settings.keyTrack = (blockIndex / 250) % 2 == 1;
        settings.roll.length = (blockIndex / 400) % 5;
        settings.roll.rateEnd = 4 + (blockIndex / 100) % 5;
        settings.roll.smooth = (blockIndex / 900) % 2 == 1;
        // The tempo sweeps from 60 to 396 bpm, which is 60 + 96 * 3.5 at the top.
        bpm = 60.0 + (blockIndex % 97) * 3.5;

        // "LOOP" phases with the host playing, jumping and stopping.
        const int phase = (blockIndex / 600) % 3;
        settings.loop = phase != 0;
        // Phase 2 alternates 60 blocks playing with 60 blocks stopped.
        transport.playing = phase == 1 || (phase == 2 && blockIndex % 120 < 60);
        // Every 77th block the play position jumps to somewhere between -4 and 195 quarter notes.
        if (blockIndex % 77 == 0)
            transport.ppqPosition = (double) next (200) - 4.0;

        int numEvents = 0;
        // At most two events per block, well within the array of 8; this first one sits at a
        // random sample of the block.
        if (blockIndex % 9 == 0)
            events[(size_t) numEvents++] = { next (n), true, 40 + next (40), 0.2f + 0.1f * (float) next (8), blockIndex % 45 == 0 };
        // This one sits on the block's last sample, n - 1.
        if (blockIndex % 13 == 0)
            events[(size_t) numEvents++] = { n - 1, false, blockIndex % 39 == 0 ? -1 : 40 + next (40), 0.0f, false };

        if (blockIndex % 17 == 0)
            engine->oneShotHit (settings, 0.9f);

        if (blockIndex % 700 == 350)
        {
            // Voices are stopped before the sample pointer is switched between the test's sample
            // and none.
            engine->stopAllVoices();
            engine->sample = engine->sample == nullptr ? &sample : nullptr;
        }

        if (blockIndex % 2000 == 1999)
            engine->reset();

        engine->process (left.data(), right.data(), n, settings, bpm, transport, events.data(), numEvents);

        // Advances the position by the block's length in quarter notes: 480 samples at 120 bpm
        // gives 480 * 2 / 48000 = 0.02.
        if (transport.playing)
            transport.ppqPosition += n * bpm / 60.0 / 48000.0;
    }

    // The counter is still alive here, so these are the loop's totals.
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
}

// The schedule is rebuilt on the audio thread whenever the roll's settings or the tempo change.
TEST (EngineRealtime, BuildingTheLongestScheduleNeverTouchesTheHeap)
{
    // Allocated before counting starts.
    auto hits = std::make_unique<rk::HitArray>();
    rk::RollSettings roll;
    roll.length = 4;
    roll.rateStart = 0;
    roll.rateEnd = 8;
    roll.humanize = 1.0f;
    roll.swing = 0.5f;

    HeapCounter counter;
    for (const bool smooth : { false, true })
    {
        roll.smooth = smooth;
        // Both the stepped and the smooth schedule must give more than 100 hits at 400 bpm, all
        // without heap use.
        EXPECT_GT (rk::buildSchedule (roll, 400.0, *hits), 100);
    }
    EXPECT_EQ (counter.total(), 0);
}
