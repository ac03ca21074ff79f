/*
 * Tests rk::Delay, a tempo-synced stereo echo. prepare sizes the lines from the sample rate and
 * block size. process takes a block of input plus settings, tempo, delay mix and send level, and
 * leaves the echo in tapLeft/tapRight and a send signal in sendLeft/sendRight. impulseTaps drives
 * it with one impulse in 32-sample blocks and joins the taps, so echo positions read as sample
 * indices. The tests cover the synced time table and its limits, gliding, feedback tone and limit,
 * ping-pong, exact decay, reset and running unprepared.
 */
#include "Delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Only the time choice, feedback and ping-pong are set; every other Settings field keeps its
// default.
rk::Settings plainDelay (int choice, float feedback, bool pingPong)
{
    rk::Settings s;
    s.delayTime = choice;
    s.delayFeedback = feedback;
    s.pingPong = pingPong;
    return s;
}

// Feeds an impulse into both channels (the right one rightHeight high) and records the taps over
// `length` samples.
struct Taps
{
    std::vector<float> left, right;
};

// Copies only the first 32 entries of each tap per block, since the tap buffers may be longer than
// a block. length is effectively rounded up to a multiple of 32, and the send level passed to
// process is 0, because sends are not examined here.
Taps impulseTaps (rk::Delay& delay, const rk::Settings& s, double bpm, int length, float mix = 1.0f, float rightHeight = 1.0f)
{
    Taps taps;
    std::vector<float> inLeft (32), inRight (32);

    for (int pos = 0; pos < length; pos += 32)
    {
        std::fill (inLeft.begin(), inLeft.end(), 0.0f);
        std::fill (inRight.begin(), inRight.end(), 0.0f);

        if (pos == 0)
        {
            inLeft[0] = 1.0f;
            inRight[0] = rightHeight;
        }

        delay.process (inLeft.data(), inRight.data(), 32, s, bpm, mix, 0.0f);
        taps.left.insert (taps.left.end(), delay.tapLeft.begin(), delay.tapLeft.begin() + 32);
        taps.right.insert (taps.right.end(), delay.tapRight.begin(), delay.tapRight.begin() + 32);
    }

    return taps;
}

// Returns -1 when every sample from `from` on is exactly zero, so tests can demand true silence
// rather than a small value.
int firstNonZero (const std::vector<float>& v, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

TEST (Delay, LinesHoldFourSecondsPlusFourSamples)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        rk::Delay delay;
        delay.prepare (rate, 512);
        // Four seconds at the rate plus four samples: 48000 gives 192004, the length the chain
        // test also expects.
        EXPECT_EQ (delay.lineLength(), (int) (4.0 * rate) + 4);
        EXPECT_EQ (delay.capacity(), 512);
    }

    rk::Delay small;
    small.prepare (48000.0, 8);
    // capacity follows the prepared block size but never goes below 32.
    EXPECT_EQ (small.capacity(), 32);
}

// choice indexes the note-length table; samples is the delay expected for that choice, tempo and
// rate.
struct TimeCase
{
    double sampleRate;
    int choice;
    double bpm;
    int samples;
};

class DelayTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P (DelayTime, EchoesAfterTheSyncedTimeWithinTheLine)
{
    const auto c = GetParam();
    rk::Delay delay;
    delay.prepare (c.sampleRate, 32);

    const auto taps = impulseTaps (delay, plainDelay (c.choice, 0.0f, false), c.bpm, c.samples + 64);
    // A fresh delay takes its first target at once rather than gliding from zero.
    EXPECT_NEAR (delay.delaySamples(), (double) c.samples, 1e-9);
    EXPECT_EQ (firstNonZero (taps.left), c.samples);
    // A unit impulse with mix 1 and no feedback comes back as exactly 1 on both sides, because the
    // read falls on a whole sample.
    EXPECT_EQ (taps.left[(size_t) c.samples], 1.0f);
    EXPECT_EQ (taps.right[(size_t) c.samples], 1.0f);
}

// The rows follow from note lengths. At 120 bpm a quarter lasts 0.5 s, so 1/8 at 48000 is 12000
// samples and 1/8T is two thirds of that, 8000. A quarter at 147 bpm and 44100 is 44100 * 60 / 147
// = 18000. 1/8 at a tempo limited to 20 is 1.5 s, or 72000. 1/32 at 400 bpm and 100 Hz would be
// 1.875 samples and is raised to 16.
INSTANTIATE_TEST_SUITE_P (Choices,
                          DelayTime,
                          ::testing::Values (TimeCase{ 48000.0, 3, 120.0, 12000 }, // 1/8
                                             TimeCase{ 48000.0, 0, 400.0, 900 },   // 1/32 at the top tempo
                                             TimeCase{ 48000.0, 2, 120.0, 8000 },  // 1/8T
                                             TimeCase{ 44100.0, 5, 147.0, 18000 }, // 1/4
                                             TimeCase{ 48000.0, 6, 20.0, 192000 }, // 1/4D at 20: 4.5 s, limited to the line
                                             TimeCase{ 48000.0, 9, 20.0, 192000 }, // choice limited to 1/4D
                                             TimeCase{ 48000.0, -1, 120.0, 3000 }, // choice limited to 1/32
                                             TimeCase{ 48000.0, 3, 10.0, 72000 },  // tempo limited to 20
                                             TimeCase{ 100.0, 0, 400.0, 16 }));    // never shorter than 16 samples

TEST (Delay, TimeGlidesToANewTarget)
{
    // The same glide whether the input is silent or sounding (the two run different paths).
    for (const float level : { 0.0f, 0.1f })
    {
        rk::Delay delay;
        delay.prepare (48000.0, 32);
        const std::vector<float> input (32, level);

        // The first block sets the time straight to the 1/8 target.
        delay.process (input.data(), input.data(), 32, plainDelay (3, 0.0f, false), 120.0, 0.0f, 0.0f);
        ASSERT_NEAR (delay.delaySamples(), 12000.0, 1e-9);

        const auto doubled = plainDelay (5, 0.0f, false); // 1/4: 24000 samples
        double previous = delay.delaySamples();

        for (int chunk = 0; chunk < 3000; ++chunk)
        {
            delay.process (input.data(), input.data(), 32, doubled, 120.0, 0.0f, 0.0f);
            ASSERT_GE (delay.delaySamples(), previous) << level;
            ASSERT_LE (delay.delaySamples(), 24000.0) << level;
            // Within one 32-sample block the time may cover only a small share of the 12000-sample
            // gap, so it never jumps.
            ASSERT_LT (delay.delaySamples() - previous, 12000.0 * 32 * 0.0005) << "chunk " << chunk << ", level " << level; // no jumps
            previous = delay.delaySamples();

            if (chunk == 0)
            {
                // Each sample keeps 0.9995 of the remaining distance. After one block the gap is
                // 12000 * 0.9995^32, about 11810, leaving the time near 12190.
                EXPECT_NEAR (previous, 24000.0 - 12000.0 * std::pow (0.9995, 32), 1e-6) << level;
            }
        }

        // After 3000 blocks, 96000 samples, the remaining gap is multiplied by 0.9995^96000, far
        // below 0.01.
        EXPECT_NEAR (delay.delaySamples(), 24000.0, 0.01) << level;
    }
}

TEST (Delay, FeedbackRepeatsDarkerEchoes)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    // 36100 samples take in the first echo at 12000, the repeat at 24000 and the third echo at
    // 36000.
    const auto taps = impulseTaps (delay, plainDelay (3, 0.5f, false), 120.0, 36100);

    // The repeat is a low-passed copy of the first echo: lower peak, same energy scale times the feedback.
    float peak1 = 0.0f, peak2 = 0.0f;
    double sum2 = 0.0;

    for (size_t i = 12000; i < 12100; ++i)
        peak1 = std::max (peak1, taps.left[i]);
    for (size_t i = 24000; i < 24100; ++i)
    {
        peak2 = std::max (peak2, taps.left[i]);
        sum2 += taps.left[i];
    }

    EXPECT_EQ (peak1, 1.0f);
    // The repeat peaks at the feedback 0.5 times 0.45. Its sum over 100 samples stays at 0.5,
    // because the filter spreads the echo without changing its area.
    EXPECT_NEAR (peak2, 0.5f * 0.45f, 1e-6);
    EXPECT_NEAR (sum2, 0.5, 1e-4);                      // the one-pole has unity gain at DC
    // The samples from 24300 up to 36000 are exact zeros, so the repeat's tail has fully died
    // before the next echo.
    EXPECT_EQ (firstNonZero (taps.left, 24300), 36000); // after the repeat's tail has died away
}

TEST (Delay, FeedbackIsLimitedBelowOne)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    // A feedback of 5 is asked for; at 1/32 and 400 bpm an echo comes every 900 samples, about 213
    // repeats in four seconds.
    const auto taps = impulseTaps (delay, plainDelay (0, 5.0f, false), 400.0, 48000 * 4);

    float last = 0.0f;

    for (size_t i = taps.left.size() - 48000; i < taps.left.size(); ++i)
        last = std::max (last, std::abs (taps.left[i]));

    EXPECT_LT (last, 1e-3f); // 0.92 per repeat, 53 repeats a second
}

TEST (Delay, PingPongSendsTheFirstEchoLeftThenAlternates)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    const auto taps = impulseTaps (delay, plainDelay (3, 0.6f, true), 120.0, 12000 * 5);

    for (int echo = 1; echo <= 4; ++echo)
    {
        // Echo n arrives at 12000 * n; each window starts just before it and takes in a
        // 2000-sample tail.
        const size_t at = (size_t) (12000 * echo);
        double left = 0.0, right = 0.0;

        for (size_t i = at - 10; i < at + 2000; ++i)
        {
            left += std::abs (taps.left[i]);
            right += std::abs (taps.right[i]);
        }

        // The quiet side stays silent.
        const bool onLeft = echo % 2 == 1;
        EXPECT_GT (onLeft ? left : right, 0.01) << "echo " << echo;
        EXPECT_LT (onLeft ? right : left, 1e-30) << "echo " << echo;
    }

    EXPECT_EQ (taps.left[12000], 1.0f); // both inputs summed to mono

    rk::Delay leftOnly;
    leftOnly.prepare (48000.0, 32);
    // With the right input at 0 the first echo is 0.5, so the mono feed is the average of the two
    // inputs, not their sum.
    EXPECT_EQ (impulseTaps (leftOnly, plainDelay (3, 0.6f, true), 120.0, 12032, 1.0f, 0.0f).left[12000], 0.5f);
}

TEST (Delay, EchoesDieOutToExactSilence)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    // 900-sample echoes at 0.9 feedback: 1000 repeats take them below the smallest float.
    const auto taps = impulseTaps (delay, plainDelay (0, 0.9f, true), 400.0, 48000 * 25);

    EXPECT_GT (std::abs (taps.left[900]), 0.0f);
    // From 23 seconds on, both taps must hold exact zeros rather than tiny leftovers.
    EXPECT_EQ (firstNonZero (taps.left, 48000 * 23), -1);
    EXPECT_EQ (firstNonZero (taps.right, 48000 * 23), -1);
}

TEST (Delay, SendCarriesDryAndEchoes)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    std::vector<float> left (32, 0.25f), right (32, -0.5f);
    const auto s = plainDelay (0, 0.0f, false); // 1/32 at 120: 3000 samples

    // 100 blocks are 3200 samples, past the 3000-sample delay, so the line now returns the
    // constant input.
    for (int chunk = 0; chunk < 100; ++chunk)
        delay.process (left.data(), right.data(), 32, s, 120.0, 0.5f, 0.3f);

    // By now the taps carry the delayed constant at the delay mix.
    for (size_t i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ (delay.tapLeft[i], 0.125f);
        // The send is dry plus tap, times the send level: left (0.25 + 0.125) * 0.3. The right tap
        // is -0.5 * 0.5 = -0.25.
        EXPECT_FLOAT_EQ (delay.sendLeft[i], (0.25f + 0.125f) * 0.3f);
        EXPECT_FLOAT_EQ (delay.sendRight[i], (-0.5f - 0.25f) * 0.3f);
    }
}

TEST (Delay, ResetSilencesTheLines)
{
    rk::Delay delay;
    delay.prepare (48000.0, 32);
    impulseTaps (delay, plainDelay (3, 0.9f, false), 120.0, 6000);
    delay.reset();
    // A negative time marks a delay with no current time. The comparison below shows that the next
    // block then behaves as on a fresh delay.
    EXPECT_LT (delay.delaySamples(), 0.0);

    std::vector<float> silence (32, 0.0f);

    for (int chunk = 0; chunk < 2000; ++chunk)
    {
        delay.process (silence.data(), silence.data(), 32, plainDelay (3, 0.9f, false), 120.0, 1.0f, 1.0f);
        ASSERT_EQ (firstNonZero (delay.tapLeft), -1);
        ASSERT_EQ (firstNonZero (delay.sendRight), -1);
    }

    // Sound after a reset meets empty lines: the echoes are those of a fresh delay. (More than a
    // whole line is played first, so stale echoes would lie where the reads go first.)
    impulseTaps (delay, plainDelay (3, 0.9f, false), 120.0, delay.lineLength() + 6000);
    delay.reset();
    rk::Delay fresh;
    fresh.prepare (48000.0, 32);
    const std::vector<float> sound (32, 0.01f);
    for (int chunk = 0; chunk < 400; ++chunk)
    {
        delay.process (sound.data(), sound.data(), 32, plainDelay (3, 0.9f, false), 120.0, 1.0f, 1.0f);
        fresh.process (sound.data(), sound.data(), 32, plainDelay (3, 0.9f, false), 120.0, 1.0f, 1.0f);
        // Taps and sends must match exactly, block by block, over 12800 samples, beyond the
        // 12000-sample echo.
        ASSERT_EQ (delay.tapLeft, fresh.tapLeft) << "chunk " << chunk;
        ASSERT_EQ (delay.sendRight, fresh.sendRight) << "chunk " << chunk;
    }
}

TEST (Delay, WithoutLinesTheSendStillCarriesTheDrySignal)
{
    rk::Delay delay;
    std::vector<float> left (32, 0.5f), right (32, 0.25f);
    // Without prepare there are no lines: the taps stay zero, while the send is the dry signal
    // times the send level, 0.5 * 0.5 and 0.25 * 0.5.
    delay.process (left.data(), right.data(), 32, plainDelay (3, 0.5f, true), 120.0, 1.0f, 0.5f);

    EXPECT_EQ (firstNonZero (delay.tapLeft), -1);
    EXPECT_FLOAT_EQ (delay.sendLeft[31], 0.25f);
    EXPECT_FLOAT_EQ (delay.sendRight[31], 0.125f);
}

} // namespace
