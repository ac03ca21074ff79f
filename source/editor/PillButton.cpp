/*
 * Paints the pill button in one of three styles, chosen on each paint: primary when isPrimary is
 * set, toggle when onColour has any alpha, and plain otherwise. Each style fills and outlines a
 * rounded rectangle inset by one pixel, then draws the centred button text.
 */
#include "PillButton.h"

#include "LookAndFeel.h"

PillButton::PillButton (const juce::String& text) :
    juce::Button (text) {}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    // A 1 px inset on each side, clamped so a tiny button gives zero rather than negative sizes.
    const float w = (float) std::max (getWidth() - 2, 0), h = (float) std::max (getHeight() - 2, 0);
    const juce::Rectangle<float> r (1.0f, 1.0f, w, h);
    // Half the height gives fully round ends; for example h = 22 gives 11, and buttons taller than
    // 28 px stop at 14.
    const float corner = std::min (h / 2, 14.0f);
    juce::Colour textColour;
    juce::Font font;

    if (isPrimary)
    {
        // Toggled on, the primary gradient switches from accent to meterHigh colours.
        const juce::Colour top = on ? Theme::meterHigh.brighter (0.4f) : Theme::accentBright;
        const juce::Colour bottom = on ? Theme::meterHigh : Theme::accent;
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
        if (highlighted || down)
        {
            // A white wash: alpha 0x40 while pressed, 0x1f while hovered.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x40 : 0x1f)));
            g.fillRoundedRectangle (r, corner);
        }
        g.setColour (bottom.withAlpha ((juce::uint8) 0x40));
        // A 3 px stroke centred 1.5 px outside r draws a soft halo in the bottom colour.
        g.drawRoundedRectangle (-0.5f, -0.5f, w + 3.0f, h + 3.0f, corner + 1.5f, 3.0f);
        textColour = Theme::bg;
        font = Theme::font (13.5f, true).withExtraKerningFactor (0.14f);
    }
    else if (onColour.getAlpha() != 0)
    {
        g.setColour (on ? onColour : Theme::bg.withAlpha ((juce::uint8) 0xcc));
        g.fillRoundedRectangle (r, corner);
        g.setColour (on            ? onColour.brighter (0.3f)
                     : highlighted ? onColour.withAlpha ((juce::uint8) 0xcc)
                                   : Theme::stroke.brighter (0.2f));
        g.drawRoundedRectangle (r, corner, 1.0f);
        textColour = on ? Theme::bg : highlighted ? Theme::text
                                                  : Theme::textMuted;
        font = Theme::font (11.0f, true).withExtraKerningFactor (0.1f);
    }
    else
    {
        g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xcc));
        g.fillRoundedRectangle (r, corner);
        // The plain style ignores the toggle state; only hover or press change it.
        g.setColour (highlighted || down ? Theme::accent.withAlpha ((juce::uint8) 0xd9) : Theme::stroke.brighter (0.2f));
        g.drawRoundedRectangle (r, corner, 1.0f);
        textColour = highlighted ? Theme::accentBright : Theme::text;
        // Buttons under 24 px tall get the smaller text.
        font = Theme::font (h < 24.0f ? 10.5f : 12.0f, true).withExtraKerningFactor (0.12f);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (getButtonText(), r, juce::Justification::centred, true);
}
