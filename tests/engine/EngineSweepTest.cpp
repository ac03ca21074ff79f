// Random settings with random note and transport sequences: the output stays finite and within ±1.
#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Holds the one mt19937 that every draw in an episode comes from, so a seed fixes the whole
// episode: sample, rate, block sizes, settings, events and mid-stream changes. The order of draws
// matters, because adding or moving one call shifts every value drawn after it.
struct Sweep
{
    std::mt19937 rng;

    explicit Sweep (uint32_t seed) :
        rng (seed) {}

    // A distribution is built on each call and gives [lo, hi); the integer form below includes
    // both ends, so integer (0, 4) can return 4.
    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    int integer (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); }
    bool chance (double p) { return std::bernoulli_distribution (p) (rng); }

    // Mostly in range, now and then a choice index past the table's ends.
    int choice (int last) { return chance (0.05) ? integer (-3, last + 4) : integer (0, last); }

    // Draws every field in a fixed order. Index fields go through choice, so about one time in
    // twenty they fall outside 0..last; for example, choice (4) then ranges over -3..8.
    rk::Settings settings()
    {
        rk::Settings s;
        auto& r = s.roll;
        r.length = choice (4);
        r.rateStart = choice (8);
        r.rateEnd = choice (8);
        r.smooth = chance (0.5);
        r.rateCurve = uniform (0.0f, 1.0f);
        // Swing is exactly zero seven times in ten, so unswung schedules stay common.
        r.swing = chance (0.3) ? uniform (0.0f, 1.0f) : 0.0f;
        r.humanize = uniform (0.0f, 1.0f);
        r.gap = choice (4);
        r.velStart = uniform (0.0f, 1.0f);
        r.velEnd = uniform (0.0f, 1.0f);
        r.velCurve = uniform (0.0f, 1.0f);
        r.accent = uniform (0.0f, 1.0f);
        r.pitchRise = uniform (0.0f, 24.0f);
        r.pitchCurve = uniform (0.0f, 1.0f);
        r.tighten = uniform (0.0f, 1.0f);
        r.spread = uniform (0.0f, 1.0f);
        s.loop = chance (0.4);
        s.latch = chance (0.4);
        s.keyTrack = chance (0.5);
        s.model = choice (5);
        s.tune = uniform (-12.0f, 12.0f);
        s.body = uniform (0.0f, 1.0f);
        s.snap = uniform (0.0f, 1.0f);
        s.decay = uniform (0.0f, 1.0f);
        s.color = uniform (0.0f, 1.0f);
        // One time in ten this is exactly -60 dB. The voice-start tests treat any level at or
        // below -59.9 as a gain of zero, so this boundary comes up often.
        s.synthLevel = chance (0.1) ? -60.0f : uniform (-60.0f, 6.0f);
        s.sampleLevel = uniform (-60.0f, 6.0f);
        s.filterType = choice (2);
        s.filterStart = uniform (20.0f, 20000.0f);
        s.filterEnd = uniform (20.0f, 20000.0f);
        s.filterRes = uniform (0.0f, 1.0f);
        s.filterCurve = uniform (0.0f, 1.0f);
        s.drive = uniform (0.0f, 1.0f);
        // Crush is off half the time and takes a random amount otherwise.
        s.crush = chance (0.5) ? uniform (0.0f, 1.0f) : 0.0f;
        s.delayTime = choice (6);
        // Feedback stays below 0.9 while the mix and reverb amounts span their full 0..1 range.
        s.delayFeedback = uniform (0.0f, 0.9f);
        s.delayMix = uniform (0.0f, 1.0f);
        s.pingPong = chance (0.5);
        s.reverbSize = uniform (0.0f, 1.0f);
        s.reverbDamp = uniform (0.0f, 1.0f);
        s.reverbMix = uniform (0.0f, 1.0f);
        s.fxRise = uniform (0.0f, 1.0f);
        s.width = uniform (0.0f, 2.0f);
        s.lfoShape = choice (5);
        s.lfoSync = chance (0.5);
        s.lfoRate = choice (10);
        s.lfoHz = uniform (0.05f, 20.0f);
        s.lfoRise = uniform (0.0f, 1.0f);
        s.lfoDest1 = choice (7);
        s.lfoDest2 = choice (7);
        s.lfoDepth1 = uniform (0.0f, 1.0f);
        s.lfoDepth2 = uniform (0.0f, 1.0f);
        s.volume = uniform (-24.0f, 6.0f);
        return s;
    }

    // Builds one block's events with offsets relative to the block start. The list is empty at
    // least 70% of the time, because integer (0, 0) is 0; otherwise it holds 0 to 6 events.
    std::vector<rk::Event> events (int numSamples)
    {
        std::vector<rk::Event> list ((size_t) integer (0, chance (0.7) ? 0 : 6));
        for (auto& e : list)
        {
            // Offsets lie in 0..n-1. Two times in a hundred, n is added so the event falls past
            // the block's end. For n = 0 the max keeps the range at 0..0.
            e.offset = integer (0, std::max (numSamples - 1, 0)) + (chance (0.02) ? numSamples : 0);
            e.noteOn = chance (0.55);
            // A note of -1 appears 15% of the time. The note-off tests use -1 as "all notes off",
            // and here it also turns up on note-ons.
            e.note = chance (0.15) ? -1 : integer (36, 84);
            // Note-offs always carry velocity 0, while note-ons get any velocity in 0..1,
            // including near-silent ones.
            e.velocity = e.noteOn ? uniform (0.0f, 1.0f) : 0.0f;
            e.preview = chance (0.1);
        }
        // Sorts the events into time order before they reach process; a stable sort keeps the draw
        // order among events that share an offset.
        std::stable_sort (list.begin(), list.end(), [] (auto& a, auto& b)
                          {
                              return a.offset < b.offset;
                          });
        return list;
    }
};

// Builds full-scale white noise in both channels, marked as 44100 Hz, so its length and contents
// also come from the episode's seed.
rk::SampleData noiseSample (std::mt19937& rng, int frames)
{
    rk::SampleData s;
    s.sampleRate = 44100.0;
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
    {
        s.left.push_back (d (rng));
        s.right.push_back (d (rng));
    }
    return s;
}
} // namespace

TEST (EngineSweep, RandomSettingsAndSequencesStayFiniteAndWithinOne)
{
    constexpr int episodes = 24;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0 };
    const int blockSizes[] = { 32, 64, 256, 512, 1024, 2048 };

    for (int episode = 0; episode < episodes; ++episode)
    {
        SCOPED_TRACE (::testing::Message() << "episode " << episode);
        // Each episode has a fixed seed, so a failure named by SCOPED_TRACE replays exactly.
        Sweep sweep (0x5EED0000u + (uint32_t) episode);
        // The sample is drawn first, and it is declared before the engine so it outlives every
        // pointer the engine keeps to it.
        const auto sample = noiseSample (sweep.rng, sweep.integer (2, 30000));

        auto engine = std::make_unique<rk::Engine>();
        const double sampleRate = rates[sweep.integer (0, 4)];
        const int maxBlock = blockSizes[sweep.integer (0, 5)];
        engine->prepare (sampleRate, maxBlock);
        // The buffers are sized once to maxBlock; n never exceeds that, so process never writes
        // past them.
        std::vector<float> left ((size_t) maxBlock), right ((size_t) maxBlock);

        auto settings = sweep.settings();
        // The tempo can go past the 20..400 range that the transport update below clamps to, so
        // process also sees extreme tempos such as 10 or 500.
        double bpm = sweep.uniform (10.0f, 500.0f);
        // Playing starts at random, and the position may start negative, down to -8 quarters.
        rk::Transport transport{ sweep.chance (0.5), (double) sweep.uniform (-8.0f, 200.0f) };
        // Runs 1 to 4 seconds of audio at the chosen rate; for example, 2.5 s at 48000 Hz is
        // 120000 samples.
        const auto total = (int64_t) (sampleRate * sweep.uniform (1.0f, 4.0f));
        float peak = 0.0f;

        for (int64_t done = 0; done < total;)
        {
            // Blocks are empty three times in a hundred; otherwise they hold 1..maxBlock samples.
            const int n = sweep.chance (0.03) ? 0 : sweep.integer (1, maxBlock);

            if (sweep.chance (0.02))
                settings = sweep.settings();
            if (sweep.chance (0.02))
                bpm = sweep.uniform (10.0f, 500.0f);
            if (sweep.chance (0.01))
                transport.playing = !transport.playing;
            if (sweep.chance (0.01))
                transport.ppqPosition = sweep.uniform (-8.0f, 200.0f);
            // Stops every voice, then toggles between the noise sample and none, so sample-backed
            // and synth-only voices both get exercised.
            if (sweep.chance (0.01))
            {
                engine->stopAllVoices();
                engine->sample = engine->sample == nullptr ? &sample : nullptr;
            }
            // A one-shot hit arrives outside the event list, possibly in the middle of a roll.
            if (sweep.chance (0.01))
                engine->oneShotHit (settings, sweep.uniform (0.0f, 1.0f));
            if (sweep.chance (0.002))
                engine->reset();

            // Events are drawn for this block's own length, so their offsets are valid only for
            // this call.
            const auto events = sweep.events (n);
            engine->process (left.data(), right.data(), n, settings, bpm, transport, events.data(), (int) events.size());

            // Only the first n samples are checked, since the rest of the buffers still hold older
            // blocks.
            for (int i = 0; i < n; ++i)
            {
                // Stops the test at the first non-finite sample and reports its absolute index
                // within the episode.
                ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]))
                    << "at sample " << done + i;
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            }

            ASSERT_GE (engine->progress, 0.0f);
            ASSERT_LE (engine->progress, 1.0f);
            // The roll position is bounded only while playing and after a non-empty block, and the
            // bound is the length of the settings in use right now.
            if (engine->playing && n > 0)
            {
                ASSERT_GE (engine->rollPosition, 0.0);
                ASSERT_LE (engine->rollPosition, rk::lengthQuartersOf (settings.roll));
            }
            ASSERT_GE (engine->hitCount, 0);
            ASSERT_LE (engine->hitCount, rk::maxHits);

            // Advances the host position by n samples' worth of quarters at the clamped tempo. For
            // example, at 120 bpm, 48000 Hz and n = 480, that is 480 × 120 / 60 / 48000 = 0.02
            // quarters.
            if (transport.playing)
                transport.ppqPosition += n * std::min (std::max (bpm, 20.0), 400.0) / 60.0 / sampleRate;
            done += n;
        }

        // EXPECT rather than ASSERT, so a loud episode is reported but the remaining episodes
        // still run.
        EXPECT_LE (peak, 1.0f);
    }
}
