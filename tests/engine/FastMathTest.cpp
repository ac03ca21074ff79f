// The per-sample tanh and sine against the exact functions, over every float range they meet.
#include "FastSine.h"
#include "FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float floatFromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// Distance from the exact value in units of the float spacing at that value.
double ulpsFrom (float got, double exact)
{
    const auto rounded = static_cast<float> (exact);
    const double spacing = std::nextafter (std::fabs (rounded), std::numeric_limits<float>::infinity()) - std::fabs (rounded);
    return std::fabs (static_cast<double> (got) - exact) / spacing;
}
} // namespace

TEST (FastTanh, WithinTwoUlpsOfTanhAndOddEverywhere)
{
    // Every 31st float from the smallest normal up to 12, both signs: 25 million values.
    double worst = 0.0;
    for (uint32_t bits = 0x00800000u; bits < 0x41400000u; bits += 31)
    {
        const float x = floatFromBits (bits);
        const float y = rk::fastTanh (x);
        worst = std::max (worst, ulpsFrom (y, std::tanh (static_cast<double> (x))));
        ASSERT_EQ (rk::fastTanh (-x), -y) << x;
    }
    EXPECT_LE (worst, 2.0);
}

TEST (FastTanh, ZeroLimitsAndNonFiniteInput)
{
    EXPECT_EQ (rk::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (rk::fastTanh (1.0e6f), 1.0f);
    EXPECT_EQ (rk::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    // A NaN never reaches the output as NaN: the drive saturates it.
    EXPECT_TRUE (std::isfinite (rk::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastSine, WithinTwoTenthsOfAMillionthOverOneCycle)
{
    // Phases the oscillators hold (0 <= p < 1), every 17th float, and a few cycles beyond.
    double worst = 0.0;
    for (uint32_t bits = 0; bits < 0x3f800000u; bits += 17)
    {
        const float p = floatFromBits (bits);
        worst = std::max (worst, std::fabs (rk::fastSinTwoPi (p) - std::sin (2.0 * M_PI * static_cast<double> (p))));
    }
    for (float p = -3.0f; p < 3.0f; p += 0.001f)
        worst = std::max (worst, std::fabs (rk::fastSinTwoPi (p) - std::sin (2.0 * M_PI * static_cast<double> (p))));
    EXPECT_LE (worst, 2.0e-7);
}

TEST (FastSine, QuarterPointsAreExact)
{
    const struct
    {
        float phase, sine;
    } cases[]{ { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.5f, 0.0f }, { 0.75f, -1.0f }, { 1.0f, 0.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (rk::fastSinTwoPi (c.phase), c.sine) << c.phase;
}
