#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace rk
{

// tanh for any float, within a few units in the last place of std::tanh (the tests bound it), in
// plain branch-free arithmetic the compiler turns into vector code. The drive runs it on every
// sample, where the library's tanhf was an eighth of a whole roll's cost.
inline float fastTanh (float x) noexcept
{
    // Beyond 9.1, tanh rounds to 1 in float.
    const float absX = std::fabs (x);
    const float a = absX < 9.5f ? absX : 9.5f;

    // Near zero: a + a^3 P(a^2), P fitted to tanh on |x| < 0.625 (relative error 6e-10).
    const float a2 = a * a;
    float p = 0.002295841263f;
    p = p * a2 - 0.008346980495f;
    p = p * a2 + 0.02176996092f;
    p = p * a2 - 0.05395940591f;
    p = p * a2 + 0.1333330428f;
    p = p * a2 - 0.3333333318f;
    const float small = a + a * a2 * p;

    // Elsewhere: 1 - 2 / (e^2a + 1), with e^2a from 2^n and a polynomial on the remainder.
    const float y = 2.0f * a;
    const float shifter = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const float n = (y * 1.44269504f + shifter) - shifter;
    const float r = (y - n * 0.693145752f) - n * 1.42860677e-6f;
    float e = 1.0f / 5040.0f;
    e = e * r + 1.0f / 720.0f;
    e = e * r + 1.0f / 120.0f;
    e = e * r + 1.0f / 24.0f;
    e = e * r + 1.0f / 6.0f;
    e = e * r + 0.5f;
    e = e * r + 1.0f;
    e = e * r + 1.0f;
    const auto exponentBits = static_cast<uint32_t> (static_cast<int32_t> (n) + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);
    const float large = 1.0f - 2.0f / (e * scale + 1.0f);

    const float t = a < 0.625f ? small : large;
    return std::copysign (t, x);
}

} // namespace rk
