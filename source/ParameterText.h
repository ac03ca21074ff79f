#pragma once

#include <juce_core/juce_core.h>

// Value-to-text functions of the float parameters. Each shows a plain value in the parameter's units.
namespace ParameterText
{
juce::String formatPercent (float value);
juce::String formatSwing (float value);
juce::String formatCurve (float value);
juce::String formatSemis (float value);
juce::String formatDb (float value);
juce::String formatHz (float value);
juce::String formatWidth (float value);
juce::String formatLfoHz (float value);
} // namespace ParameterText
