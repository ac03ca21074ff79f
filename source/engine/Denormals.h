#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define RK_HAS_MXCSR 1
#else
#define RK_HAS_MXCSR 0
#endif

namespace rk
{
// Flush-to-zero and denormals-are-zero for the lifetime of the guard, then the previous mode again.
// Denormal arithmetic is many times slower on x86, and decaying tails are full of it.
class ScopedNoDenormals
{
public:
#if RK_HAS_MXCSR
    ScopedNoDenormals() noexcept :
        saved (_mm_getcsr())
    {
        _mm_setcsr (saved | flushBits);
    }
    ~ScopedNoDenormals() { _mm_setcsr (saved); }
#else
    ScopedNoDenormals() noexcept = default;
#endif
    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;

private:
#if RK_HAS_MXCSR
    static constexpr unsigned int flushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    unsigned int saved;
#endif
};

// Pushes a tiny value through a coarse add and subtract: denormals become zero and small values
// land on a grid of 2^-27. The reverb's feedback paths depend on exactly this rounding.
inline float undenormalise (float x) noexcept
{
#if RK_HAS_MXCSR
    x += 0.1f;
    x -= 0.1f;
#endif
    return x;
}
} // namespace rk
