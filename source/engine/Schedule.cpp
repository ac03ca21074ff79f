/*
 * Builds the list of hits for one roll, with positions in quarter notes from the roll start and
 * periods moving from the slower chosen rate to the faster one. placeSmooth steps through a
 * continuous exponential curve of periods; placeSteps plays a run of grid rates, each over a
 * section of the roll. Both pass each hit to a Placer, which records position, progress and period
 * and at once has the Shaper set velocity, pitch, decay, pan and humanised timing. Placement stops
 * at the roll length or when maxHits is reached.
 */
#include "Schedule.h"

#include <algorithm>
#include <cmath>

namespace rk
{

// Step length of each rate choice in quarter notes, e.g. 1/8T is a third of a quarter.
const std::array<double, 9> rateQuarters{ 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625 };
const std::array<bool, 9> rateIsTriplet{ false, false, false, true, false, true, false, true, false };
const std::array<const char*, 9> rateNames{ "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };

const std::array<int, 5> lengthBars{ 1, 2, 4, 8, 16 };
const std::array<const char*, 5> lengthNames{ "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" };

// Silence at the end of the roll in quarter notes, per gap choice.
const std::array<double, 5> gapQuarters{ 0.0, 0.5, 1.0, 2.0, 4.0 };

namespace
{
    constexpr double epsilon = 1e-9;
    constexpr int eighthIndex = 2;
    constexpr int sixteenthIndex = 4;

    // NaN goes to the lower bound so that no setting can poison the loops below.
    template <typename T>
    T limit (T value, T lo, T hi) noexcept
    {
        // NaN compares false here, so it returns lo.
        if (!(value > lo))
            return lo;
        return value > hi ? hi : value;
    }

    int limitIndex (int32_t value, int hi) noexcept { return std::clamp (static_cast<int> (value), 0, hi); }

    uint32_t hash (uint32_t x) noexcept
    {
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        x *= 0x297A2D39u;
        x ^= x >> 15;
        return x;
    }

    // 0 <= r < 2, from the hit index and a stream constant.
    float hashUnit (uint32_t seed, uint32_t stream) noexcept
    {
        // Scaling the 32-bit hash by 2^-31 gives 0 <= r < 2.
        return static_cast<float> (hash (seed ^ stream)) * (1.0f / 2147483648.0f);
    }

    // Velocity, pitch, decay, pan and humanised timing of each hit, applied as soon as the hit is
    // placed: the placement is a serial chain of powers, and shaping the previous hit meanwhile
    // keeps the processor busy while it waits.
    struct Shaper
    {
        Shaper (const RollSettings& settings, double bpm) noexcept
            :
            s (settings),
            velocityPower (std::pow (2.0f, 4.0f * (limit (settings.velCurve, 0.0f, 1.0f) - 0.5f))),
            pitchPower (std::pow (2.0f, 4.0f * (limit (settings.pitchCurve, 0.0f, 1.0f) - 0.5f))),
            onBeat (1.0f + 0.35f * settings.accent),
            offBeat (1.0f - 0.3f * settings.accent),
            quartersPerMs (1.0 / (60000.0 / std::max (bpm, 20.0))),
            humanizeTime (settings.humanize > 0.0f)
        {
        }

        void operator() (HitArray& hits, int h) const noexcept
        {
            Hit& hit = hits[static_cast<size_t> (h)];
            const float p = limit (hit.progress, 0.0f, 1.0f);
            const double position = hit.position;
            // On the beat means within 1e-6 of a whole quarter.
            const bool beat = std::abs (position - std::round (position)) <= 1e-6;

            // The random values depend only on the hit index, so a rebuild with the same settings
            // gives the same hits.
            const uint32_t seed = static_cast<uint32_t> (h) * 0x9E3779B1u;
            const float r1 = hashUnit (seed, 0xC121B31Du);
            const float r2 = hashUnit (seed, 0x082F30B1u);

            const float velocity = (s.velStart + (s.velEnd - s.velStart) * std::pow (p, velocityPower))
                                   * (beat ? onBeat : offBeat) * (1.0f + 0.18f * s.humanize * (r1 - 1.0f));
            hit.velocity = limit (velocity, 0.02f, 1.0f);
            hit.pitch = s.pitchRise * std::pow (p, pitchPower);
            hit.decayScale = 1.0f - 0.8f * s.tighten * p;

            const float side = s.spread * (0.25f + 0.75f * p);
            // Hits alternate sides by index, widening from a quarter of spread to full spread over
            // the roll.
            hit.pan = limit ((h % 2) == 0 ? -side : side, -1.0f, 1.0f);

            if (h >= 1 && humanizeTime)
            {
                const double offsetMs = (static_cast<double> (r2) - 1.0) * 9.0 * static_cast<double> (s.humanize);
                // Offset up to 9 ms times humanize either way; e.g. r2 0.5 at humanize 1 and 120
                // bpm moves the hit by -0.009 quarters, but never to or before the previous hit.
                // Hit 0 is never moved.
                hit.position = std::max (position + offsetMs * quartersPerMs, hits[static_cast<size_t> (h - 1)].position + 0.0001);
            }
        }

        const RollSettings& s;
        const float velocityPower, pitchPower, onBeat, offBeat;
        const double quartersPerMs;
        const bool humanizeTime;
    };

    struct Placer
    {
        HitArray& hits;
        double rollLength;
        const Shaper& shape;
        int count = 0;

        bool full() const noexcept { return count >= maxHits; }

        void add (double position, double period) noexcept
        {
            Hit& h = hits[static_cast<size_t> (count)];
            h.position = position;
            // Progress comes from the position before swing or humanising.
            h.progress = static_cast<float> (position / rollLength);
            h.period = static_cast<float> (period);
            shape (hits, count++);
        }
    };

    // The period at time t is slowQ * (fastQ / slowQ)^(x^(1/k)) with x = t / rollLength, and each
    // hit follows the previous by that period. Example: slowQ 0.5, fastQ 0.125, k 1 at x 0.5 gives
    // 0.25.
    void placeSmooth (Placer& placer, double slowQ, double fastQ, float k, float swing) noexcept
    {
        const double rollLength = placer.rollLength;
        const double inverseK = 1.0 / static_cast<double> (k);
        const double logRatio = std::log (fastQ / slowQ);
        double t = 0.0;

        for (int i = 0;; ++i)
        {
            const double x = t / rollLength;
            // A straight curve (k = 1) needs no inner power: x^1 is x exactly.
            const double curvedX = inverseK == 1.0 || x <= 0.0 ? x : std::exp (inverseK * std::log (x));
            double period = slowQ * std::exp (logRatio * curvedX);

            // Swing asks for a period of exactly 0.5 or 0.25, which the power form reaches where
            // exp/log can land one step off: near those two, take the power form itself.
            if (std::abs (period - 0.5) < 1e-12 || std::abs (period - 0.25) < 1e-12)
                period = slowQ * std::pow (fastQ / slowQ, inverseK == 1.0 ? x : std::pow (x, inverseK));

            // A hit within epsilon of the roll end is dropped.
            if (t < rollLength - epsilon)
            {
                double position = t;
                // Only every second hit with a period of exactly an eighth or a sixteenth is
                // delayed, by swing times half the period.
                if (swing > 0.0f && (i % 2) == 1 && (period == 0.5 || period == 0.25))
                    position = t + static_cast<double> (swing) * period / 2.0;

                placer.add (position, period);
                if (placer.full())
                    return;
            }

            t += period;
            // Written as a negation so a NaN t also stops the loop.
            if (!(t < rollLength))
                return;
        }
    }

    // Rates used: slow, every non-triplet rate between, and fast. Example: slow 1 (1/4) and fast 6
    // (1/32) give 1, 2, 4, 6.
    void placeSteps (Placer& placer, int slow, int fast, float k, float swing) noexcept
    {
        std::array<int, 9> steps{};
        int n = 0;
        steps[static_cast<size_t> (n++)] = slow;
        for (int index = slow + 1; index <= fast; ++index)
            if (index == fast || !rateIsTriplet[static_cast<size_t> (index)])
                steps[static_cast<size_t> (n++)] = index;

        const double rollLength = placer.rollLength;
        // Section boundaries snap to whole quarters, or to eighths for rolls shorter than two
        // quarters.
        const double grid = rollLength >= 2.0 ? 1.0 : 0.5;
        double v = 0.0;

        for (int j = 0; j < n; ++j)
        {
            double end = rollLength;
            double stepLimit = rollLength - epsilon;

            if (j < n - 1)
            {
                const double fraction = static_cast<double> (j + 1) / static_cast<double> (n);
                // Boundary j sits at ((j + 1) / n)^k of the roll; e.g. a 16-quarter roll, n 4, k 1
                // and j 0 give 4.
                const double b = std::round (std::pow (fraction, static_cast<double> (k)) * rollLength / grid) * grid;
                // Each section is at least one grid step long and none passes the roll end.
                end = b < v + grid ? v + grid : std::min (b, rollLength);
                stepLimit = end - epsilon;
            }

            const int rate = steps[static_cast<size_t> (j)];
            const double q = rateQuarters[static_cast<size_t> (rate)];
            const bool swings = swing > 0.0f && (rate == eighthIndex || rate == sixteenthIndex);

            for (int m = 0; !placer.full(); ++m)
            {
                const double position = v + m * q;
                if (!(position < stepLimit))
                    break;
                if (!(position < rollLength - epsilon))
                    continue;

                const double swung = swings && (m % 2) == 1 ? position + static_cast<double> (swing) * q / 2.0 : position;
                placer.add (swung, q);
            }

            // Once a section reaches the roll end, later rates have no room.
            if (!(end < rollLength - epsilon))
                return;
            v = end;
        }
    }

} // namespace

double lengthQuartersOf (const RollSettings& settings) noexcept
{
    // Four quarters per bar.
    return 4.0 * lengthBars[static_cast<size_t> (limitIndex (settings.length, 4))];
}

double rollLengthOf (const RollSettings& settings) noexcept
{
    const double lengthQuarters = lengthQuartersOf (settings);
    // Example: 1 bar with a 4-quarter gap gives max(0, 1), so a roll never falls below a quarter
    // of its length.
    return std::max (lengthQuarters - gapQuarters[static_cast<size_t> (limitIndex (settings.gap, 4))], lengthQuarters / 4.0);
}

int buildSchedule (const RollSettings& settings, double bpm, HitArray& hits) noexcept
{
    const int s = limitIndex (settings.rateStart, 8);
    const int e = limitIndex (settings.rateEnd, 8);
    // Slow is the choice with the longer step, so start and end can be set either way; equal steps
    // pick s.
    const int slow = rateQuarters[static_cast<size_t> (e)] > rateQuarters[static_cast<size_t> (s)] ? e : s;
    const int fast = slow == s ? e : s;

    const float c = limit (settings.rateCurve, 0.0f, 1.0f);
    // k runs from 3 at curve 0 through 1 at 0.5 to 1/3 at 1.
    const float k = std::pow (3.0f, 1.0f - 2.0f * c);

    const Shaper shaper (settings, bpm);
    Placer placer{ hits, rollLengthOf (settings), shaper };
    if (settings.smooth)
        placeSmooth (placer, rateQuarters[static_cast<size_t> (slow)], rateQuarters[static_cast<size_t> (fast)], k, settings.swing);
    else
        placeSteps (placer, slow, fast, k, settings.swing);

    return placer.count;
}

} // namespace rk
