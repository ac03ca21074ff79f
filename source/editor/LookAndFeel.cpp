/*
 * Implements the theme's font and glow helpers, the tick-ring geometry for knobs, and a
 * look-and-feel that recolours stock widgets and draws combo boxes, popup menus and rotary
 * sliders. drawRotarySlider first computes a KnobTicks for the value. It then paints the tick
 * ring, the track and value arc, an optional centre mark, the body and the pointer in that order,
 * so later layers cover earlier ones. drawCaption fills the 16 px top strip that Knob and
 * ChoiceBox leave free in their layouts.
 */
#include "LookAndFeel.h"

#include <cmath>

namespace Theme
{
juce::Font font (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// The bold argument is ignored, so every mono font is bold.
juce::Font mono (float height, bool)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold);
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width,
                 juce::PathStrokeType::EndCapStyle cap)
{
    const auto stroke = [&] (juce::Colour c, float w)
    {
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (w, juce::PathStrokeType::curved, cap));
    };
    // Three passes run from wide and faint to narrow and opaque. With width 2 the strokes are 10,
    // 5.2 and 2 px wide.
    stroke (colour.withAlpha ((juce::uint8) 0x12), 5.0f * width);
    stroke (colour.withAlpha ((juce::uint8) 0x29), 2.6f * width);
    stroke (colour, width);
}
} // namespace Theme

namespace
{
juce::Point<float> polar (float cx, float cy, float angle, float radius)
{
    // Angle 0 points straight up and grows clockwise, like the slider's rotary angles. Screen y
    // grows downwards, hence the minus.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::Colour alpha (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}
} // namespace

KnobTicks KnobTicks::compute (float radius, float sliderPos, float startAngle, float endAngle, bool bipolar)
{
    KnobTicks t;
    // nearbyint rounds halves to even in the default rounding mode.
    t.n = juce::jlimit (24, 48, (int) std::nearbyint (0.55f * radius));
    const float a = startAngle + sliderPos * (endAngle - startAngle);
    // A bipolar knob lights from the middle of its sweep and a plain one from its start. min and
    // max order the two ends, so span is never negative whichever side of the origin the value
    // lies on.
    const float origin = bipolar ? 0.5f * (startAngle + endAngle) : startAngle;
    t.lo = std::min (origin, a);
    t.hi = std::max (origin, a);
    t.span = t.hi - t.lo;
    return t;
}

float KnobTicks::angleOf (int i, float startAngle, float endAngle) const
{
    return startAngle + ((float) i / (float) n) * (endAngle - startAngle);
}

bool KnobTicks::isLit (float angle) const
{
    // A span under 0.01 radians lights nothing, so a value at its origin shows no lit ticks. The
    // 0.001 slack keeps ticks that lie exactly on lo or hi lit despite float rounding.
    return span > 0.01f && angle >= lo - 0.001f && angle <= hi + 0.001f;
}

RudikoLookAndFeel::RudikoLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, Theme::panelLight);
    setColour (juce::ComboBox::outlineColourId, Theme::stroke);
    setColour (juce::ComboBox::textColourId, Theme::text);
    setColour (juce::ComboBox::arrowColourId, Theme::textMuted);
    setColour (juce::PopupMenu::backgroundColourId, Theme::panelLight);
    setColour (juce::PopupMenu::textColourId, Theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, alpha (Theme::accent, 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::text);
    setColour (juce::Label::textColourId, Theme::text);
    setColour (juce::TextEditor::backgroundColourId, Theme::panelLight);
    setColour (juce::TextEditor::textColourId, Theme::text);
    setColour (juce::TextEditor::highlightColourId, alpha (Theme::accent, 0x59));
    setColour (juce::TextEditor::outlineColourId, Theme::stroke);
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent);
    setColour (juce::CaretComponent::caretColourId, Theme::accent);
    setColour (juce::TooltipWindow::backgroundColourId, Theme::panelLight);
    setColour (juce::TooltipWindow::textColourId, Theme::text);
    setColour (juce::TooltipWindow::outlineColourId, alpha (Theme::accent, 0x66));
}

void RudikoLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Theme::panel);
    g.setColour (alpha (Theme::accent, 0x59));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font RudikoLookAndFeel::getPopupMenuFont()
{
    return Theme::font (13.0f, false);
}

void RudikoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // The half-pixel inset centres the 1 px outline on pixel rows. std::max keeps a zero-sized box
    // from giving a negative rectangle.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (width - 1, 0), (float) std::max (height - 1, 0));
    const bool over = box.isMouseOver (true);
    g.setColour (over ? Theme::bg.brighter (0.06f) : Theme::bg);
    g.fillRoundedRectangle (r, 3.0f);
    // The outline brightens on hover or when the box or one of its children has keyboard focus.
    const bool bright = box.hasKeyboardFocus (true) || over;
    g.setColour (alpha (Theme::accent, bright ? 0xb2 : 0x40));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    const float w = (float) width, h = (float) height;
    juce::Path arrow;
    // A chevron 7 px wide, centred 12 px from the right edge. It lies right of the text label,
    // which positionComboBoxText ends 18 px before the edge.
    arrow.startNewSubPath (w - 15.5f, h / 2 - 1.5f);
    arrow.lineTo (w - 12.0f, h / 2 + 2.0f);
    arrow.lineTo (w - 8.5f, h / 2 - 1.5f);
    g.setColour (alpha (Theme::accent, 0xcc));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font RudikoLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Theme::mono (12.5f);
}

void RudikoLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 4 px in and stops short of the arrow, and its text is centred in that
    // space.
    label.setBounds (4, 0, box.getWidth() - 22, box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}

void RudikoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    // The property is set by Knob. Sliders without it are drawn as unipolar.
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);
    const bool hover = slider.isMouseOverOrDragging();

    // Bipolar knobs take the cool colour below the middle and the accent colour at or above it.
    // Unipolar knobs blend from cool to accent by position, so 0.5 gives an even mix.
    juce::Colour colour = bipolar ? (sliderPos < 0.5f ? Theme::cool : Theme::accent)
                                  : Theme::cool.interpolatedWith (Theme::accent, sliderPos);
    if (hover)
        colour = colour.brighter (0.2f);

    const float cx = (float) x + (float) width / 2, cy = (float) y + (float) height / 2;
    // R is the radius of the largest circle that fits the slider bounds. Every ring below is a
    // fraction of it.
    const float R = (float) std::min (width, height) / 2;
    const float a = startAngle + sliderPos * (endAngle - startAngle);
    const auto ticks = KnobTicks::compute (R, sliderPos, startAngle, endAngle, bipolar);

    // Tick ring.
    const float tickWidth = std::max (0.035f * R, 1.6f);
    juce::Path unlit;
    for (int i = 0; i <= ticks.n; ++i)
    {
        const float t = (float) i / (float) ticks.n;
        const float theta = ticks.angleOf (i, startAngle, endAngle);
        const auto p0 = polar (cx, cy, theta, 0.78f * R), p1 = polar (cx, cy, theta, 0.92f * R);
        if (ticks.isLit (theta))
        {
            // Lit ticks on a unipolar knob are coloured by their own place along the sweep, which
            // gives a gradient. On a bipolar knob they all take the value colour.
            juce::Colour c = bipolar ? colour : Theme::cool.interpolatedWith (Theme::accent, t);
            if (hover)
                c = c.brighter (0.2f);
            juce::Path tick;
            tick.startNewSubPath (p0);
            tick.lineTo (p1);
            // Each lit tick is stroked alone with its own colour and glow. Unlit ticks are
            // gathered into one path and stroked once after the loop.
            Theme::strokeGlow (g, tick, c, tickWidth, juce::PathStrokeType::butt);
        }
        else
        {
            unlit.startNewSubPath (p0);
            unlit.lineTo (p1);
        }
    }
    g.setColour (Theme::stroke);
    g.strokePath (unlit, juce::PathStrokeType (tickWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Track and value arc.
    juce::Path track;
    // The track and value arc sit at 0.7 R, just inside the tick ring, which runs from 0.78 R to
    // 0.92 R.
    track.addCentredArc (cx, cy, 0.7f * R, 0.7f * R, 0.0f, startAngle, endAngle, true);
    g.setColour (Theme::grid);
    g.strokePath (track, juce::PathStrokeType (1.0f));
    // This uses the same 0.01 threshold as isLit, so the arc and the lit ticks appear and vanish
    // together.
    if (ticks.span > 0.01f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, 0.7f * R, 0.7f * R, 0.0f, ticks.lo, ticks.hi, true);
        g.setColour (alpha (colour, 0xb2));
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (bipolar)
    {
        // A bipolar knob gets a 3 px dot just outside the ring at the middle of the sweep, where
        // its lit span starts.
        const auto m = polar (cx, cy, 0.5f * (startAngle + endAngle), 0.99f * R);
        g.setColour (Theme::textMuted);
        g.fillEllipse (m.x - 1.5f, m.y - 1.5f, 3.0f, 3.0f);
    }

    // Body.
    const float kr = 0.57f * R;
    g.setColour (alpha (colour, hover ? 0x1a : 0x0d));
    // The faint halo reaches 12 % beyond the body. For example, R = 40 gives a body radius of 22.8
    // and a halo radius of about 25.5.
    const float halo = 1.12f * kr;
    g.fillEllipse (cx - halo, cy - halo, 2 * halo, 2 * halo);

    // The body fades vertically from the lighter panel colour at its top to the background colour
    // at its bottom.
    g.setGradientFill (juce::ColourGradient (Theme::panelLight, cx, cy - kr, Theme::bg, cx, cy + kr, false));
    g.fillEllipse (cx - kr, cy - kr, 2 * kr, 2 * kr);

    g.setGradientFill (juce::ColourGradient (alpha (colour, hover ? 0x8c : 0x59), cx, cy - kr,
                                             alpha (Theme::stroke, 0x99), cx, cy + kr, false));
    g.drawEllipse (cx - kr + 0.5f, cy - kr + 0.5f, 2 * kr - 1.0f, 2 * kr - 1.0f, 1.2f);

    // The inner ring sits at 82 % of the body radius.
    const float inner = kr - 0.18f * kr;
    g.setColour (alpha (Theme::stroke, 0xcc));
    g.drawEllipse (cx - inner, cy - inner, 2 * inner, 2 * inner, 1.0f);

    // Pointer.
    juce::Path pointer;
    // The pointer runs along the value angle a from 30 % to 86 % of the body radius and ends in a
    // white dot at its tip.
    const auto q0 = polar (cx, cy, a, 0.3f * kr), q1 = polar (cx, cy, a, 0.86f * kr);
    pointer.startNewSubPath (q0);
    pointer.lineTo (q1);
    Theme::strokeGlow (g, pointer, colour, std::max (0.07f * kr, 2.0f), juce::PathStrokeType::rounded);
    g.setColour (alpha (juce::Colours::white, 0xe6));
    g.fillEllipse (q1.x - 1.5f, q1.y - 1.5f, 3.0f, 3.0f);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    // The strip is at most 16 px tall, the same cap the controls' resized methods reserve. Only
    // the area's width and height are used, so the text is drawn at the graphics origin.
    const int capH = std::min (area.getHeight(), 16);
    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (10.0f, true).withExtraKerningFactor (0.14f));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) area.getWidth(), (float) capH),
                juce::Justification::centred, true);
}
