#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette and the drawing helpers every view paints with.
namespace Theme
{
inline const juce::Colour bg{ 0xff05060b };
inline const juce::Colour panel{ 0xff0a0d17 };
inline const juce::Colour panelLight{ 0xff10152a };
inline const juce::Colour stroke{ 0xff1c2542 };
inline const juce::Colour grid{ 0xff141b31 };
inline const juce::Colour accent{ 0xff21e6ff };
inline const juce::Colour accentBright{ 0xff9cf6ff };
inline const juce::Colour cool{ 0xffa45cff };
inline const juce::Colour text{ 0xffe4f3ff };
inline const juce::Colour textMuted{ 0xff6f7fa3 };
inline const juce::Colour textDim{ 0xff3a4566 };
inline const juce::Colour meterHigh{ 0xffff2e88 };

// The default sans-serif typeface at this height.
juce::Font font (float height, bool bold);

// The default monospaced typeface at this height, always bold.
juce::Font mono (float height, bool bold = true);

// Strokes path three times, widest and faintest first, for the editor's glowing lines.
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width,
                 juce::PathStrokeType::EndCapStyle cap);
} // namespace Theme

// What a knob's tick ring shows for one value: how many ticks and which are lit.
struct KnobTicks
{
    int n = 24;      // ticks are 0..n, so n + 1 of them
    float lo = 0.0f; // lit span, in radians
    float hi = 0.0f;
    float span = 0.0f;

    static KnobTicks compute (float radius, float sliderPos, float startAngle, float endAngle, bool bipolar);
    float angleOf (int i, float startAngle, float endAngle) const;
    bool isLit (float angle) const;
};

// The look of the stock widgets the editor uses, and its knobs.
class RudikoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RudikoLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The upper-case caption above a control, in its top strip.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
