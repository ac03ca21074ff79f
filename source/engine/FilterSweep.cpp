#include "FilterSweep.h"

#include "Lfo.h"

#include <algorithm>
#include <cmath>

namespace rk
{

namespace
{
    constexpr double pi = 3.14159265358979323846264338327950;
    constexpr int lowPass = 0, highPass = 1;
} // namespace

void FilterSweep::update (const Settings& s, float progress, float lfo, double sampleRate) noexcept
{
    const double start = std::clamp ((double) s.filterStart, 20.0, 20000.0);
    const double end = std::clamp ((double) s.filterEnd, 20.0, 20000.0);
    const double curvePower = std::exp2 (4.0 * (std::clamp ((double) s.filterCurve, 0.0, 1.0) - 0.5));
    const double p = std::clamp ((double) progress, 0.0, 1.0);

    double target = start * std::pow (end / start, std::pow (p, curvePower));
    target *= std::exp2 (3.0 * (double) lfoDepth (s, lfoFilter) * (double) lfo);
    target = std::clamp (target, 20.0, 20000.0);

    if (!(target >= 20.0)) // NaN from a broken depth: rest at the bottom rather than poison the state
        target = 20.0;

    // Smoothing in the log domain moves evenly through octaves, so slow sweeps do not zip.
    const auto logTarget = (float) std::log (target);

    if (smoothedLogCutoff < 0.0f)
        smoothedLogCutoff = logTarget;
    else
        smoothedLogCutoff += (logTarget - smoothedLogCutoff) * 0.3f;

    const double cut = std::exp ((double) smoothedLogCutoff);
    type = std::clamp (s.filterType, 0, 2);
    bypass = (type == lowPass && cut > 19000.0) || (type == highPass && cut < 21.0);

    if (bypass)
        return;

    const double res = (double) s.filterRes;
    const double kk = 1.0 / (0.55 + 7.0 * res * res);
    double f = std::min (cut, 0.45 * sampleRate);

    if (!(f >= 10.0))
        f = 10.0;

    const double g = std::tan (pi * f / sampleRate);
    const double b1 = 1.0 / (1.0 + g * (g + kk));
    const double b2 = g * b1;

    k = (float) kk;
    a1 = (float) b1;
    a2 = (float) b2;
    a3 = (float) (g * b2);
}

namespace
{
    // Both channels in one loop: each channel's state is a chain of dependent operations, and two
    // independent chains side by side run nearly as fast as one.
    template <int Type>
    void runSvf (float* left, float* right, int n, float* s1, float* s2, float a1, float a2, float a3, float k) noexcept
    {
        float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];

        auto step = [=] (float in, float& ic1, float& ic2) noexcept
        {
            const float e = in - ic2;
            const float bp = a1 * ic1 + a2 * e;
            const float lp = ic2 + a2 * ic1 + a3 * e;
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;

            if constexpr (Type == lowPass)
                return lp;
            else if constexpr (Type == highPass)
                return in - k * bp - lp;
            else
                return 1.4f * bp;
        };

        for (int i = 0; i < n; ++i)
        {
            left[i] = step (left[i], l1, l2);
            right[i] = step (right[i], r1, r2);
        }

        // Snap a decayed state to zero so silence after a tail does not run on denormals.
        s1[0] = std::abs (l1) < 1e-20f ? 0.0f : l1;
        s2[0] = std::abs (l2) < 1e-20f ? 0.0f : l2;
        s1[1] = std::abs (r1) < 1e-20f ? 0.0f : r1;
        s2[1] = std::abs (r2) < 1e-20f ? 0.0f : r2;
    }
} // namespace

void FilterSweep::process (float* left, float* right, int n) noexcept
{
    if (bypass)
        return;

    if (type == lowPass)
        runSvf<lowPass> (left, right, n, s1, s2, a1, a2, a3, k);
    else if (type == highPass)
        runSvf<highPass> (left, right, n, s1, s2, a1, a2, a3, k);
    else
        runSvf<2> (left, right, n, s1, s2, a1, a2, a3, k);
}

void FilterSweep::reset() noexcept
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    smoothedLogCutoff = -1.0f;
}

float FilterSweep::cutoff() const noexcept
{
    return smoothedLogCutoff < 0.0f ? 0.0f : (float) std::exp ((double) smoothedLogCutoff);
}

} // namespace rk
