#pragma once

#include <cmath>

namespace rk
{

// sin(2π p) for any float p, within 2e-7 of the exact value (the tests bound it), in branch-free
// arithmetic the compiler turns into vector code: the voices take a sine on every sample.
inline float fastSinTwoPi (float p) noexcept
{
    // q = p minus the nearest integer, in [-0.5, 0.5]; adding 1.5 * 2^23 rounds to an integer.
    const float shifter = 12582912.0f;
    const float q = p - ((p + shifter) - shifter);

    // Fold onto [-0.25, 0.25]: sin(2π q) = sin(2π (±0.5 - q)); the subtraction is exact there.
    const float half = std::copysign (0.5f, q);
    const float r = std::fabs (q) > 0.25f ? half - q : q;

    // r P(r^2), P fitted to sin(2π r) / r on |r| <= 0.25 (relative error 5e-9).
    const float u = r * r;
    float s = 39.7100237424f;
    s = s * u - 76.5748772443f;
    s = s * u + 81.6022265771f;
    s = s * u - 41.3416774166f;
    s = s * u + 6.28318527366f;
    return r * s;
}

} // namespace rk
