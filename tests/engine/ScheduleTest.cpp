#include "Schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Plain settings: no accent, humanisation, tightening or spread, straight curves.
rk::RollSettings plain()
{
    rk::RollSettings s;
    s.humanize = 0.0f;
    s.accent = 0.0f;
    s.velCurve = 0.5f;
    s.pitchCurve = 0.5f;
    s.tighten = 0.0f;
    s.spread = 0.0f;
    return s;
}

struct Schedule
{
    rk::HitArray hits{};
    int count = 0;

    Schedule (const rk::RollSettings& s, double bpm = 120.0) { count = rk::buildSchedule (s, bpm, hits); }

    std::vector<double> positions() const
    {
        std::vector<double> p;
        for (int i = 0; i < count; ++i)
            p.push_back (hits[static_cast<size_t> (i)].position);
        return p;
    }
};

bool identical (const Schedule& a, const Schedule& b)
{
    return a.count == b.count && std::memcmp (a.hits.data(), b.hits.data(), sizeof (rk::Hit) * static_cast<size_t> (a.count)) == 0;
}
} // namespace

TEST (ScheduleTables, MatchTheChoiceLists)
{
    EXPECT_STREQ (rk::rateNames[3], "1/8T");
    EXPECT_DOUBLE_EQ (rk::rateQuarters[3], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (rk::rateQuarters[7], 1.0 / 12.0);
    EXPECT_TRUE (rk::rateIsTriplet[5]);
    EXPECT_FALSE (rk::rateIsTriplet[8]);
    EXPECT_EQ (rk::lengthBars[4], 16);
    EXPECT_STREQ (rk::lengthNames[1], "2 BARS");
    EXPECT_DOUBLE_EQ (rk::gapQuarters[4], 4.0);

    for (size_t i = 1; i < rk::rateQuarters.size(); ++i)
        EXPECT_LT (rk::rateQuarters[i], rk::rateQuarters[i - 1]) << "rates must get faster with the index";
}

TEST (Schedule, OneBarStepsGivesNineHitsWithTheirVelocities)
{
    auto s = plain();
    s.length = 0;
    s.rateStart = 1;
    s.rateEnd = 4;
    s.rateCurve = 0.5f;

    const Schedule schedule (s);
    ASSERT_EQ (schedule.count, 9);

    const double positions[]{ 0, 1, 1.5, 2, 2.5, 3, 3.25, 3.5, 3.75 };
    const float periods[]{ 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f };
    const float velocities[]{ 0.35f, 0.5125f, 0.59375f, 0.675f, 0.75625f, 0.8375f, 0.878125f, 0.91875f, 0.959375f };
    for (size_t i = 0; i < 9; ++i)
    {
        const auto& hit = schedule.hits[i];
        EXPECT_DOUBLE_EQ (hit.position, positions[i]) << i;
        EXPECT_FLOAT_EQ (hit.period, periods[i]) << i;
        EXPECT_NEAR (hit.velocity, velocities[i], 1e-6) << i;
        EXPECT_FLOAT_EQ (hit.progress, static_cast<float> (positions[i] / 4.0)) << i;
    }
}

TEST (Schedule, OneBarSmoothAccelerates)
{
    auto s = plain();
    s.length = 0;
    s.rateStart = 1;
    s.rateEnd = 4;
    s.rateCurve = 0.5f;
    s.smooth = true;

    const Schedule schedule (s);
    const std::vector<double> expected{ 0, 1, 1.7071, 2.2605, 2.7174, 3.1073, 3.4479, 3.7507 };
    ASSERT_EQ (schedule.count, 8);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (schedule.hits[i].position, expected[i], 1e-4) << i;
    EXPECT_NEAR (schedule.hits[1].period, 0.7071, 1e-4);
    EXPECT_NEAR (schedule.hits[2].period, 0.5534, 1e-4);
}

TEST (Schedule, FourBarDefaultRollHasItsStepBoundaries)
{
    auto s = plain(); // 4 bars, 1/4 to 1/32, curve 0.55
    const Schedule schedule (s);
    ASSERT_EQ (schedule.count, 57);

    struct Step
    {
        float period;
        double from, to;
    };
    const Step steps[]{ { 1.0f, 0, 5 }, { 0.5f, 5, 9 }, { 0.25f, 9, 12 }, { 0.125f, 12, 16 } };
    for (int i = 0; i < schedule.count; ++i)
    {
        const auto& hit = schedule.hits[static_cast<size_t> (i)];
        const Step* step = nullptr;
        for (const auto& candidate : steps)
            if (hit.position >= candidate.from && hit.position < candidate.to)
                step = &candidate;
        ASSERT_NE (step, nullptr) << hit.position;
        EXPECT_FLOAT_EQ (hit.period, step->period) << "hit at " << hit.position;
        EXPECT_NEAR (std::fmod (hit.position - step->from, step->period), 0.0, 1e-12);
    }
    EXPECT_DOUBLE_EQ (schedule.hits[5].position, 5.0);
    EXPECT_DOUBLE_EQ (schedule.hits[56].position, 15.875);
}

TEST (Schedule, SwappedRatesGiveTheSameRoll)
{
    for (bool smooth : { false, true })
    {
        auto a = rk::RollSettings{};
        a.smooth = smooth;
        a.rateStart = 1;
        a.rateEnd = 7;
        auto b = a;
        std::swap (b.rateStart, b.rateEnd);
        EXPECT_TRUE (identical (Schedule (a), Schedule (b))) << "smooth " << smooth;
    }
}

TEST (Schedule, EqualRatesKeepOnePeriod)
{
    for (bool smooth : { false, true })
    {
        auto s = plain();
        s.smooth = smooth;
        s.rateStart = s.rateEnd = 2;
        const Schedule schedule (s);
        ASSERT_EQ (schedule.count, 32) << "smooth " << smooth;
        for (int i = 0; i < schedule.count; ++i)
        {
            EXPECT_NEAR (schedule.hits[static_cast<size_t> (i)].position, 0.5 * i, 1e-12);
            EXPECT_FLOAT_EQ (schedule.hits[static_cast<size_t> (i)].period, 0.5f);
        }
    }
}

TEST (Schedule, StepsSkipTripletsBetweenStraightRates)
{
    auto s = plain();
    s.rateStart = 1;
    s.rateEnd = 5; // 1/4 to 1/16T: 1/4, 1/8, 1/16, 1/16T
    const Schedule schedule (s);
    std::vector<float> periods;
    for (int i = 0; i < schedule.count; ++i)
        if (periods.empty() || periods.back() != schedule.hits[static_cast<size_t> (i)].period)
            periods.push_back (schedule.hits[static_cast<size_t> (i)].period);
    EXPECT_EQ (periods, (std::vector<float>{ 1.0f, 0.5f, 0.25f, static_cast<float> (1.0 / 6.0) }));
}

TEST (Schedule, StrongCurveDropsStepsThatNoLongerFit)
{
    auto s = plain();
    s.length = 0;
    s.rateStart = 0;
    s.rateEnd = 8;
    s.rateCurve = 1.0f; // k = 1/3: boundaries bunch at the end
    const Schedule schedule (s);
    ASSERT_GT (schedule.count, 0);
    for (int i = 1; i < schedule.count; ++i)
        EXPECT_GT (schedule.hits[static_cast<size_t> (i)].position, schedule.hits[static_cast<size_t> (i - 1)].position);
    EXPECT_LT (schedule.hits[static_cast<size_t> (schedule.count - 1)].position, 4.0);
}

TEST (Schedule, OneBarWithOneBarGapPlaysOnlyTheFirstQuarter)
{
    auto s = plain();
    s.length = 0;
    s.gap = 4;
    s.rateStart = 4;
    s.rateEnd = 6;
    EXPECT_DOUBLE_EQ (rk::rollLengthOf (s), 1.0);
    EXPECT_DOUBLE_EQ (rk::lengthQuartersOf (s), 4.0);

    const Schedule schedule (s);
    ASSERT_GT (schedule.count, 0);
    EXPECT_LT (schedule.hits[static_cast<size_t> (schedule.count - 1)].position, 1.0);
    // grid 0.5: the 1/16 step ends at 0.5, then 1/32 fills the rest
    EXPECT_DOUBLE_EQ (schedule.hits[1].position, 0.25);
    EXPECT_FLOAT_EQ (schedule.hits[2].period, 0.125f);
    EXPECT_DOUBLE_EQ (schedule.hits[2].position, 0.5);
}

TEST (Schedule, GapShortensTheRoll)
{
    auto s = plain();
    s.gap = 4;
    const Schedule schedule (s);
    EXPECT_DOUBLE_EQ (rk::rollLengthOf (s), 12.0);
    EXPECT_LT (schedule.hits[static_cast<size_t> (schedule.count - 1)].position, 12.0);
    EXPECT_FLOAT_EQ (schedule.hits[static_cast<size_t> (schedule.count - 1)].progress,
                     static_cast<float> (schedule.hits[static_cast<size_t> (schedule.count - 1)].position / 12.0));
}

TEST (Schedule, SwingDelaysEverySecondEighth)
{
    for (bool smooth : { false, true })
    {
        auto s = plain();
        s.smooth = smooth;
        s.rateStart = s.rateEnd = 2;
        s.swing = 0.5f;
        const Schedule schedule (s);
        ASSERT_EQ (schedule.count, 32);
        for (int i = 0; i < schedule.count; ++i)
            EXPECT_DOUBLE_EQ (schedule.hits[static_cast<size_t> (i)].position, 0.5 * i + (i % 2 == 1 ? 0.125 : 0.0)) << i;
    }

    auto triplets = plain();
    triplets.rateStart = triplets.rateEnd = 3;
    triplets.swing = 1.0f;
    const Schedule straight (triplets);
    EXPECT_NEAR (straight.hits[1].position, 1.0 / 3.0, 1e-12) << "triplets never swing";
}

// Where the smooth curve passes exactly through an eighth or a sixteenth, that hit swings.
TEST (Schedule, SmoothSwingsHitsWhosePeriodIsExactlyAnEighthOrSixteenth)
{
    const struct
    {
        int length, rateStart, rateEnd;
        float curve;
        double swungPosition; // of hit 1
    } cases[]{
        { 1, 1, 4, 0.0f, 1.25 },  // 2 bars, 1/4 to 1/16, EARLY 100: period 0.5 at quarter 1
        { 1, 4, 1, 0.0f, 1.25 },  // the same with the rates swapped
        { 0, 2, 6, 0.0f, 0.625 }, // 1 bar, 1/8 to 1/32: period 0.25 at quarter 0.5
    };

    for (const auto& c : cases)
    {
        auto s = plain();
        s.smooth = true;
        s.length = c.length;
        s.rateStart = c.rateStart;
        s.rateEnd = c.rateEnd;
        s.rateCurve = c.curve;
        s.swing = 1.0f;
        const Schedule schedule (s);
        ASSERT_GE (schedule.count, 2);
        EXPECT_DOUBLE_EQ (schedule.hits[1].position, c.swungPosition) << c.length << " " << c.rateStart << " " << c.rateEnd;
    }
}

TEST (Schedule, AccentsLiftTheBeats)
{
    auto s = plain();
    s.velStart = s.velEnd = 0.5f;
    s.accent = 1.0f;
    s.rateStart = s.rateEnd = 2;
    const Schedule schedule (s);
    EXPECT_FLOAT_EQ (schedule.hits[0].velocity, 0.5f * 1.35f);
    EXPECT_FLOAT_EQ (schedule.hits[1].velocity, 0.5f * 0.7f);
}

TEST (Schedule, ShapingFollowsProgress)
{
    auto s = plain();
    s.pitchRise = 12.0f;
    s.tighten = 1.0f;
    s.spread = 1.0f;
    s.pitchCurve = 1.0f; // power 4
    const Schedule schedule (s);
    for (int i = 0; i < schedule.count; ++i)
    {
        const auto& hit = schedule.hits[static_cast<size_t> (i)];
        const float p = hit.progress;
        EXPECT_FLOAT_EQ (hit.pitch, 12.0f * std::pow (p, 4.0f));
        EXPECT_FLOAT_EQ (hit.decayScale, 1.0f - 0.8f * p);
        const float side = 0.25f + 0.75f * p;
        EXPECT_FLOAT_EQ (hit.pan, i % 2 == 0 ? -side : side) << i;
    }
    EXPECT_FLOAT_EQ (schedule.hits[0].pan, -0.25f);
    EXPECT_GT (std::abs (schedule.hits[static_cast<size_t> (schedule.count - 1)].pan), 0.99f);
}

TEST (Schedule, VelocityIsLimited)
{
    auto s = plain();
    s.velStart = -5.0f;
    s.velEnd = 5.0f;
    const Schedule schedule (s);
    EXPECT_FLOAT_EQ (schedule.hits[0].velocity, 0.02f);
    EXPECT_FLOAT_EQ (schedule.hits[static_cast<size_t> (schedule.count - 1)].velocity, 1.0f);
}

TEST (Schedule, HumanizeMovesLaterHitsOnlyAndDeterministically)
{
    auto exact = plain();
    auto human = exact;
    human.humanize = 1.0f;

    const Schedule straight (exact), a (human, 120.0), b (human, 120.0), slower (human, 60.0);
    ASSERT_EQ (a.count, straight.count);
    EXPECT_TRUE (identical (a, b));
    EXPECT_DOUBLE_EQ (a.hits[0].position, 0.0);

    bool moved = false;
    const double maxShift = 9.0 / 500.0; // 9 ms at 120 BPM, in quarter notes
    for (int i = 1; i < a.count; ++i)
    {
        const auto& h = a.hits[static_cast<size_t> (i)];
        const auto& reference = straight.hits[static_cast<size_t> (i)];
        moved = moved || h.position != reference.position;
        EXPECT_LE (std::abs (h.position - reference.position), maxShift + 1e-12);
        EXPECT_GE (h.position, a.hits[static_cast<size_t> (i - 1)].position + 0.0001 - 1e-12);
        EXPECT_EQ (h.progress, reference.progress);
        EXPECT_NEAR (h.velocity / reference.velocity, 1.0, 0.18 + 1e-5);
        // tempo only changes the humanised times
        EXPECT_EQ (slower.hits[static_cast<size_t> (i)].velocity, h.velocity);
    }
    EXPECT_TRUE (moved);
    EXPECT_NE (slower.hits[5].position, a.hits[5].position);
}

TEST (Schedule, LongestRollStaysWithinTheArray)
{
    for (bool smooth : { false, true })
    {
        auto s = rk::RollSettings{};
        s.smooth = smooth;
        s.length = 4;
        s.rateStart = 8;
        s.rateEnd = 8;
        rk::HitArray hits{};
        EXPECT_EQ (rk::buildSchedule (s, 400.0, hits), 1024);
    }
}

TEST (Schedule, LeavesEntriesBeyondTheCountUntouched)
{
    rk::HitArray hits;
    hits.fill (rk::Hit{ 99.0, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f });
    const int count = rk::buildSchedule (rk::RollSettings{}, 124.0, hits);
    EXPECT_EQ (hits[static_cast<size_t> (count)].position, 99.0);
    EXPECT_EQ (hits.back().period, 9.0f);
}

TEST (Schedule, OutOfRangeIndicesAreLimited)
{
    auto wild = rk::RollSettings{};
    wild.length = 99;
    wild.rateStart = -3;
    wild.rateEnd = 42;
    wild.gap = -1;
    auto limited = wild;
    limited.length = 4;
    limited.rateStart = 0;
    limited.rateEnd = 8;
    limited.gap = 0;
    EXPECT_TRUE (identical (Schedule (wild), Schedule (limited)));
}

TEST (Schedule, HostileFloatsNeverOverrunOrHang)
{
    const float nasty[]{ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f };
    float rk::RollSettings::*fields[]{ &rk::RollSettings::rateCurve, &rk::RollSettings::swing, &rk::RollSettings::humanize,
                                       &rk::RollSettings::velStart, &rk::RollSettings::velEnd, &rk::RollSettings::velCurve,
                                       &rk::RollSettings::accent, &rk::RollSettings::pitchRise, &rk::RollSettings::pitchCurve,
                                       &rk::RollSettings::tighten, &rk::RollSettings::spread };
    const double tempos[]{ 124.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e9 };

    for (bool smooth : { false, true })
        for (auto field : fields)
            for (float value : nasty)
                for (double bpm : tempos)
                {
                    auto s = rk::RollSettings{};
                    s.smooth = smooth;
                    s.length = 4;
                    s.rateEnd = 8;
                    s.*field = value;
                    rk::HitArray hits{};
                    const int count = rk::buildSchedule (s, bpm, hits);
                    ASSERT_GE (count, 0);
                    ASSERT_LE (count, rk::maxHits);
                }
}
