// Skipping silent stretches must not change the sound: the reverb against juce::Reverb sample for
// sample, the delay's stored echoes, and whole engine renders against output recorded with
// skipping switched off.
#include "Delay.h"
#include "EffectsChain.h"
#include "Engine.h"
#include "Reverb.h"
#include "SilenceSkipExpected.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Noise bursts with silent gaps, in chunks of random length, parameters changing now and then.
TEST (Reverb, EqualsJuceReverbSampleForSample)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::Reverb reference;
        rk::Reverb reverb;
        reference.setSampleRate (rate);
        reverb.setSampleRate (rate);

        std::mt19937 random (7);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::uniform_int_distribution<int> chunk (1, 200);
        std::vector<float> l1 (200), r1 (200), l2 (200), r2 (200);
        int64_t done = 0, mismatches = 0;

        for (int block = 0; block < 4000; ++block)
        {
            if (block % 300 == 0)
            {
                juce::Reverb::Parameters p;
                p.roomSize = value (random) * 0.5f + 0.5f;
                p.damping = value (random) * 0.5f + 0.5f;
                p.wetLevel = block % 600 == 0 ? 1.0f : 0.6f;
                p.dryLevel = block % 900 == 0 ? 0.3f : 0.0f;
                p.width = block % 1200 == 0 ? 0.5f : 1.0f;
                p.freezeMode = block == 2100 ? 1.0f : 0.0f;
                reference.setParameters (p);
                reverb.setParameters ({ p.roomSize, p.damping, p.wetLevel, p.dryLevel, p.width, p.freezeMode });
            }

            const int n = chunk (random);
            const bool sound = (block / 150) % 3 == 0;

            for (int i = 0; i < n; ++i)
            {
                l1[(size_t) i] = l2[(size_t) i] = sound ? value (random) * 0.5f : 0.0f;
                r1[(size_t) i] = r2[(size_t) i] = sound ? value (random) * 0.5f : 0.0f;
            }

            reference.processStereo (l1.data(), r1.data(), n);
            reverb.processStereo (l2.data(), r2.data(), n);

            for (int i = 0; i < n; ++i)
                mismatches += (l1[(size_t) i] != l2[(size_t) i]) + (r1[(size_t) i] != r2[(size_t) i]);

            done += n;
        }

        EXPECT_EQ (mismatches, 0) << rate << " Hz, " << done << " samples";
    }
}

TEST (Reverb, IdlesAfterResetAndWakesUpExactly)
{
    juce::Reverb reference;
    rk::Reverb reverb;
    reference.setSampleRate (48000.0);
    reverb.setSampleRate (48000.0);
    EXPECT_TRUE (reverb.isIdle());

    std::vector<float> l1 (64, 0.0f), r1 (64, 0.0f), l2 (64, 0.0f), r2 (64, 0.0f);

    for (int block = 0; block < 100; ++block)
    {
        std::fill (l1.begin(), l1.end(), 0.0f);
        std::fill (r1.begin(), r1.end(), 0.0f);
        std::fill (l2.begin(), l2.end(), 0.0f);
        std::fill (r2.begin(), r2.end(), 0.0f);

        if (block == 60)
            l1[5] = r1[5] = l2[5] = r2[5] = 0.8f;

        reference.processStereo (l1.data(), r1.data(), 64);
        reverb.processStereo (l2.data(), r2.data(), 64);
        ASSERT_EQ (l1, l2) << "block " << block;
        ASSERT_EQ (r1, r2) << "block " << block;
        EXPECT_EQ (reverb.isIdle(), block < 60) << "block " << block;
    }
}

std::vector<float> impulseThenSilence (rk::Delay& delay, const rk::Settings& s, int length, int impulseAt)
{
    std::vector<float> taps;
    std::vector<float> left (32), right (32);

    for (int pos = 0; pos < length; pos += 32)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);

        if (impulseAt >= pos && impulseAt < pos + 32)
            left[(size_t) (impulseAt - pos)] = right[(size_t) (impulseAt - pos)] = 1.0f;

        delay.process (left.data(), right.data(), 32, s, 120.0, 1.0f, 1.0f);
        taps.insert (taps.end(), delay.tapLeft.begin(), delay.tapLeft.begin() + 32);
    }

    return taps;
}

// A 1/4D echo at 20 BPM is 4.5 s, limited to the 4 s line: it sits in the line through a long
// stretch of silent input and must still come out.
TEST (DelaySkip, EchoesStoredInTheLineStillComeOut)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    rk::Settings s;
    s.delayTime = 6;
    s.delayFeedback = 0.5f;
    s.pingPong = false;

    std::vector<float> taps;
    std::vector<float> left (32), right (32);

    for (int pos = 0; pos < 48000 * 10; pos += 32)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (pos == 0)
            left[0] = right[0] = 1.0f;

        delay.process (left.data(), right.data(), 32, s, 20.0, 1.0f, 1.0f);
        taps.insert (taps.end(), delay.tapLeft.begin(), delay.tapLeft.begin() + 32);
        EXPECT_FALSE (delay.isQuiet() && pos < 48000 * 8) << pos;
    }

    const size_t echo = 192000;
    EXPECT_EQ (taps[echo], 1.0f);
    EXPECT_GT (std::abs (taps[2 * echo + 1]), 0.1f); // the darker repeat
}

// Once the echoes are gone the delay skips; a new impulse then sounds as in a fresh delay.
TEST (DelaySkip, AfterQuietANewSoundEqualsAFreshDelay)
{
    rk::Settings s;
    s.delayTime = 0;
    s.delayFeedback = 0.9f;
    s.pingPong = true;

    rk::Delay used, fresh;
    used.prepare (48000.0, 32);
    fresh.prepare (48000.0, 32);

    const int quietAt = 48000 * 20;
    const auto before = impulseThenSilence (used, s, quietAt, 0);
    ASSERT_TRUE (used.isQuiet());
    EXPECT_EQ (std::count_if (before.end() - 48000, before.end(), [] (float x)
                              {
                                  return x != 0.0f;
                              }),
               0);

    const auto after = impulseThenSilence (used, s, 48000 * 3, 100);
    const auto reference = impulseThenSilence (fresh, s, 48000 * 3, 100);
    ASSERT_EQ (after.size(), reference.size());

    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_NEAR (after[i], reference[i], 1e-9f) << i;
}

// The scenarios that produced SilenceSkipExpected.h, rendered with the delay and reverb never
// skipping (regenerate it that way whenever the engine's arithmetic changes).
std::vector<float> renderScenario (int which)
{
    auto engine = std::make_unique<rk::Engine>();
    constexpr int maxBlock = 1024;
    engine->prepare (48000.0, maxBlock);
    std::vector<float> left (maxBlock), right (maxBlock), out;
    rk::Settings s;
    uint32_t random = 12345u + (uint32_t) which;
    auto next = [&random] (uint32_t range)
    {
        random = random * 1664525u + 1013904223u;
        return (int) ((random >> 8) % range);
    };
    const auto total = (int64_t) (48000 * (which == 0 ? 40 : 90));
    int64_t done = 0;
    int blockIndex = 0;

    while (done < total)
    {
        int n = which == 0 ? 512 : 1 + next (maxBlock);
        n = (int) std::min<int64_t> (n, total - done);
        std::vector<rk::Event> events;

        if (which == 0 && blockIndex == 0)
            events.push_back ({ 0, true, 60, 1.0f, false });

        if (which >= 1)
        {
            // Rolls at 0, 25 and 60 s, each stopped after 2 or 3 s; settings change while silent.
            const double t = (double) done / 48000.0;
            auto at = [&] (double second)
            {
                return t <= second && second < t + n / 48000.0;
            };
            auto offset = [&] (double second)
            {
                return (int) std::min<double> (n - 1, (second - t) * 48000.0);
            };

            for (double on : { 0.0, 25.0, 60.0 })
                if (at (on))
                    events.push_back ({ offset (on), true, 60 + which, 0.8f, false });

            for (double stop : { 3.0, 27.0, 62.0 })
                if (at (stop))
                    events.push_back ({ offset (stop), false, -1, 0.0f, false });

            if (which == 3)
            {
                s.model = (blockIndex / 30) % 6;
                s.lfoDest1 = (blockIndex / 7) % 8;
                s.lfoDepth1 = 0.7f;
                s.lfoShape = (blockIndex / 50) % 6;
                s.delayTime = t > 40 ? 6 : 2;
                s.reverbSize = t > 45 ? 0.2f : 0.9f;
                s.reverbDamp = t > 50 ? 0.9f : 0.1f;
                s.volume = t > 55 ? 3.0f : -3.0f;
                s.crush = t > 50 ? 0.5f : 0.0f;
                s.filterType = t > 30 ? 0 : 1;
            }
        }

        engine->process (left.data(), right.data(), n, s, 124.0, rk::Transport{}, events.data(), (int) events.size());

        for (int i = 0; i < n; ++i)
        {
            out.push_back (left[(size_t) i]);
            out.push_back (right[(size_t) i]);
        }

        done += n;
        ++blockIndex;
    }

    return out;
}

template <size_t F, size_t E>
void expectRecorded (int which, const float (&frames)[F], const double (&energy)[E])
{
    const auto out = renderScenario (which);
    const size_t count = out.size() / 2;
    ASSERT_EQ ((count + 9600) / 9601 * 2, F);
    ASSERT_EQ ((count + 23999) / 24000 * 2, E);

    for (size_t f = 0, k = 0; f < count; f += 9601, k += 2)
    {
        ASSERT_NEAR (out[2 * f], frames[k], 1e-9) << "frame " << f;
        ASSERT_NEAR (out[2 * f + 1], frames[k + 1], 1e-9) << "frame " << f;
    }

    for (size_t b = 0; b * 24000 < count; ++b)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            double sum = 0.0;

            for (size_t f = b * 24000; f < std::min (count, (b + 1) * 24000); ++f)
                sum += (double) out[2 * f + c] * (double) out[2 * f + c];

            // 24000 samples each within 1e-9 of the recording.
            const double expected = energy[2 * b + c];
            ASSERT_NEAR (sum, expected, 1e-8 * std::sqrt (expected * 24000.0) + 1e-12) << "block " << b << " channel " << c;
        }
    }
}

TEST (EngineSkip, DefaultRollAndLongTailSoundAsWithoutSkipping)
{
    expectRecorded (0, rkexpected::scenario0Frames, rkexpected::scenario0Energy);
}

TEST (EngineSkip, RollsAfterIdleStretchesSoundAsWithoutSkipping)
{
    expectRecorded (1, rkexpected::scenario1Frames, rkexpected::scenario1Energy);
}

TEST (EngineSkip, SettingsChangedWhileIdleSoundAsWithoutSkipping)
{
    expectRecorded (3, rkexpected::scenario3Frames, rkexpected::scenario3Energy);
}

// After the tails have died away, a new roll is the same as a fresh engine's roll. The filter is
// kept out of the way (its smoothed cutoff remembers where the last roll stopped), and so is the
// reverb: JUCE's rounding keeps it circling at about -115 dB for ever once it has had sound.
TEST (EngineSkip, ANewRollAfterIdleEqualsAFreshEnginesRoll)
{
    auto used = std::make_unique<rk::Engine>();
    auto fresh = std::make_unique<rk::Engine>();
    used->prepare (48000.0, 256);
    fresh->prepare (48000.0, 256);
    rk::Settings s;
    s.filterType = 0;
    s.filterStart = s.filterEnd = 20000.0f;
    s.reverbMix = 0.0f;
    s.fxRise = 0.0f;
    std::vector<float> l1 (256), r1 (256), l2 (256), r2 (256);
    const rk::Event on{ 0, true, 60, 1.0f, false };
    const rk::Event off{ 0, false, -1, 0.0f, false };

    // The fresh engine's output gains and reverb ramps settle in silence first.
    for (int block = 0; block < 4; ++block)
        fresh->process (l2.data(), r2.data(), 256, s, 124.0, {}, nullptr, 0);

    for (int block = 0; block < 48000 * 12 / 256; ++block)
        used->process (l1.data(), r1.data(), 256, s, 124.0, {}, block == 0 ? &on : (block == 200 ? &off : nullptr), block == 0 || block == 200 ? 1 : 0);

    ASSERT_TRUE (used->effects.delay().isQuiet());
    ASSERT_TRUE (std::all_of (l1.begin(), l1.end(), [] (float x)
                              {
                                  return x == 0.0f;
                              }));
    ASSERT_TRUE (used->effects.reverbIdle());

    // The voices' noise carries on from where it was, so start both pools from the same seeds.
    for (int k = 0; k < rk::Engine::numVoices; ++k)
        used->voices[(size_t) k].noiseState = fresh->voices[(size_t) k].noiseState;

    for (int block = 0; block < 48000 * 6 / 256; ++block)
    {
        const bool first = block == 0;
        used->process (l1.data(), r1.data(), 256, s, 124.0, {}, first ? &on : nullptr, first ? 1 : 0);
        fresh->process (l2.data(), r2.data(), 256, s, 124.0, {}, first ? &on : nullptr, first ? 1 : 0);

        for (size_t i = 0; i < 256; ++i)
        {
            ASSERT_NEAR (l1[i], l2[i], 1e-9f) << "block " << block;
            ASSERT_NEAR (r1[i], r2[i], 1e-9f) << "block " << block;
        }
    }
}

TEST (EffectsChainSkip, CrushCounterMovesOnThroughSilenceAsWithout)
{
    // Closed form of the hold counter against running it sample by sample.
    for (int hold : { 0, 1, 3, 7, 15 })
        for (int counter = 0; counter <= hold; ++counter)
            for (int n = 1; n <= 40; ++n)
            {
                int stepped = counter;
                for (int i = 0; i < n; ++i)
                    stepped = stepped > 0 ? stepped - 1 : hold;

                const int closed = counter >= n ? counter - n : hold - (n - counter - 1) % (hold + 1);
                ASSERT_EQ (closed, stepped) << hold << " " << counter << " " << n;
            }
}

} // namespace
