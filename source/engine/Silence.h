#pragma once

#include <cstdint>
#include <cstring>

namespace rk
{

// True when all n samples are zero (either sign). Branch-free over the bits, so it vectorises.
inline bool isSilent (const float* x, int n) noexcept
{
    uint32_t bits = 0;

    for (int i = 0; i < n; ++i)
    {
        uint32_t b;
        std::memcpy (&b, x + i, sizeof b);
        bits |= b << 1; // the sign bit drops out
    }

    return bits == 0;
}

} // namespace rk
