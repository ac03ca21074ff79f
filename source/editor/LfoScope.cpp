/*
 * Draws a small scope of one LFO cycle: a panel, a centre line, the chosen shape traced through 97
 * points, and a dot at the right edge at the latest value. The shown fields are set from outside,
 * and isActive decides whether the trace is bright or dim.
 */
#include "LfoScope.h"

#include "LookAndFeel.h"

#include <cmath>

namespace
{
// The sample-and-hold picture is a fixed staircase, not the engine's random values.
constexpr float steps[4] = { 0.3f, -0.7f, 0.9f, -0.2f };

// Maps phase p in 0..1 to -1..1. Shape 1 is a triangle starting at -1, 2 a rising ramp, 3 a
// falling ramp, 4 a square that is high for the first half, 5 the fixed staircase, and any other
// value a sine.
float lfoShapeAt (int shape, float p)
{
    switch (shape)
    {
        case 1:
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case 2:
            return 2.0f * p - 1.0f;
        case 3:
            return 1.0f - 2.0f * p;
        case 4:
            return p < 0.5f ? 1.0f : -1.0f;
        case 5:
            // floor(4p) picks the quarter. The clamp keeps p = 1, which gives 4, on the last step.
            return steps[juce::jlimit (0, 3, (int) std::floor (4.0f * p))];
        default:
            return std::sin (juce::MathConstants<float>::twoPi * p);
    }
}
} // namespace

bool LfoScope::isActive (float depth1, float dest1, float depth2, float dest2)
{
    // A slot counts only when its depth is above 0.001 and its destination rounds to a nonzero
    // value, so destination 0 never activates the scope.
    return (depth1 > 0.001f && juce::roundToInt (dest1) != 0) || (depth2 > 0.001f && juce::roundToInt (dest2) != 0);
}

float LfoScope::shapeAt (int shape, float p)
{
    return lfoShapeAt (shape, p);
}

void LfoScope::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xa6));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (Theme::stroke);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1, 0.0f), std::max (h - 1, 0.0f), 4.0f, 1.0f);

    // The plot keeps 8 px at each side and 10 px at top and bottom. For example, h = 80 gives ph =
    // 60 and centre line cy = 40.
    const float pw = std::max (w - 16, 0.0f), ph = std::max (h - 20, 0.0f), cy = ph / 2 + 10;
    if (pw > 0)
    {
        g.setColour (Theme::grid);
        g.fillRect (juce::Rectangle<float> (8.0f, (float) juce::roundToInt (cy), pw, 1.0f));
    }

    const juce::Colour colour = shownActive ? Theme::accent : Theme::textDim;
    juce::Path wave;
    for (int i = 0; i <= 96; ++i)
    {
        const float p = (float) i / 96.0f;
        const juce::Point<float> pt (8 + p * pw, cy - 0.5f * ph * lfoShapeAt (shownShape, p));
        if (i == 0)
            wave.startNewSubPath (pt);
        else
            wave.lineTo (pt);
    }
    Theme::strokeGlow (g, wave, colour, 1.4f, juce::PathStrokeType::rounded);

    const float v = juce::jlimit (-1.0f, 1.0f, shownValue);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (shownActive ? 0xf2 : 0x4c)));
    // The value is clamped, so the initial 2.0 or any out-of-range value still keeps the dot
    // inside the plot.
    g.fillEllipse (8 + pw - 3.5f, cy - 0.5f * ph * v - 3.5f, 7.0f, 7.0f);

    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (9.5f, true).withExtraKerningFactor (0.14f));
    g.drawText ("LFO", juce::Rectangle<float> (6.0f, 3.0f, std::max (w - 12, 0.0f), std::max (h - 6, 0.0f)),
                juce::Justification::topLeft, true);
}
