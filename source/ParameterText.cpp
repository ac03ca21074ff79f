/*
 * Turns plain float parameter values into display text. Every whole-number result goes through one
 * rounding helper.
 */
#include "ParameterText.h"

namespace ParameterText
{
namespace
{
    // Products are formed in single precision, then rounded in double, halves to even.
    int nearest (float product) { return juce::roundToInt (static_cast<double> (product)); }
} // namespace

juce::String formatPercent (float value) { return juce::String (nearest (value * 100.0f)) + "%"; }

juce::String formatSwing (float value) { return juce::String (nearest (50.0f + 25.0f * value)) + "%"; }

juce::String formatCurve (float value)
{
    // Measures the offset from the 0.5 midpoint, scaled so both ends read 100: 0.55 gives "LATE
    // 10" and 0.3 gives "EARLY 40".
    const int n = nearest ((value - 0.5f) * 200.0f);
    if (n == 0)
        return "LINEAR";
    return n > 0 ? "LATE " + juce::String (n) : "EARLY " + juce::String (-n);
}

juce::String formatSemis (float value)
{
    // Only values above 0.05 get a plus, so 0.04 reads "0.0 st"; negative values carry their own
    // minus.
    return (value > 0.05f ? "+" : "") + juce::String (value, 1) + " st";
}

juce::String formatDb (float value)
{
    if (value <= -59.9f)
        return "-inf";
    return juce::String (value, 1) + " dB";
}

juce::String formatHz (float value)
{
    // 999.6 stays below the threshold and rounds to "1000 Hz", while 1400 reads "1.40 kHz".
    if (value >= 1000.0f)
        return juce::String (value / 1000.0f, 2) + " kHz";
    return juce::String (nearest (value)) + " Hz";
}

juce::String formatWidth (float value)
{
    // Below 0.005 the percent would round to "0%", so the value shows as MONO.
    if (value < 0.005f)
        return "MONO";
    return juce::String (nearest (value * 100.0f)) + "%";
}

juce::String formatLfoHz (float value) { return juce::String (value, 2) + " Hz"; }
} // namespace ParameterText
