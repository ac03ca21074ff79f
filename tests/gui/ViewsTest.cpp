/*
 * Renders the look-and-feel, Timeline and LfoScope into software images on Theme::bg with no
 * editor or processor, and judges the drawing by counting pixels that pass simple colour tests.
 * The pure helpers behind the drawing (KnobTicks::compute, Timeline::layoutFor, LfoScope::isActive
 * and shapeAt) are checked directly, so a failure shows whether the maths or the painting moved.
 * Knob tests use the same start and end angles the editor gives its sliders.
 */
#include "LfoScope.h"
#include "LookAndFeel.h"
#include "Timeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// start + end = 4π, so their midpoint is 2π, straight up.
constexpr float start = 1.25f * pi, end = 2.75f * pi;

// The bounds are set first because painting uses the component's current size. The background fill
// makes transparent areas read as the theme colour.
juce::Image paintOf (juce::Component& c, int w, int h)
{
    c.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (Theme::bg);
    c.paintEntireComponent (g, false);
    return image;
}

// A knob drawn by the look-and-feel into a square of side 2R on the background.
juce::Image knobImage (float radius, double value, bool bipolar)
{
    // laf is declared before the slider so it outlives it, and the slider is detached from it
    // before returning, because JUCE does not allow a LookAndFeel to be deleted while still in
    // use.
    RudikoLookAndFeel laf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&laf);
    slider.setRotaryParameters (start, end, true);
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.getProperties().set ("bipolar", bipolar);
    // For a radius of 40 this gives an 80 x 80 image, with the knob centred at (40, 40).
    const int side = (int) (2 * radius);
    auto image = paintOf (slider, side, side);
    slider.setLookAndFeel (nullptr);
    return image;
}

// Pixels of the tick ring (0.8R..0.9R) lit brighter than an unlit tick could be.
int litRingPixels (const juce::Image& image, float radius)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Distance from the pixel's centre to the knob's centre. For R = 40, the ring covers
            // 32 to 36 px.
            const float d = std::hypot (x + 0.5f - radius, y + 0.5f - radius);
            if (d < 0.8f * radius || d > 0.9f * radius)
                continue;
            const auto c = image.getPixelAt (x, y);
            if (std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 0x70)
                ++count;
        }
    return count;
}
} // namespace

TEST (LookAndFeel, DefaultTypefacesResolveToRealFonts)
{
    for (const auto& font : { Theme::font (12.0f, false), Theme::font (12.0f, true), Theme::mono (12.0f) })
    {
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().isNotEmpty());
        EXPECT_GT (font.getStringWidthFloat ("RUDIKO 124.0"), 30.0f);
    }
}

TEST (LookAndFeel, KnobTickCountFollowsItsSize)
{
    // n is the index of the last tick, so n + 1 is the count. Radii 20 and 43 both give 25, and
    // larger knobs get more ticks.
    const std::pair<float, int> cases[] = { { 20.0f, 25 }, { 43.0f, 25 }, { 50.0f, 29 }, { 60.0f, 34 }, { 100.0f, 49 } };
    for (const auto& [radius, ticks] : cases)
        EXPECT_EQ (KnobTicks::compute (radius, 0.3f, start, end, false).n + 1, ticks) << radius;
}

TEST (LookAndFeel, KnobAtItsMinimumIsUnlit)
{
    // At value 0 the lit span is zero, so no tick may light, and the drawing must agree with that.
    const auto t = KnobTicks::compute (40.0f, 0.0f, start, end, false);
    EXPECT_EQ (t.span, 0.0f);
    for (int i = 0; i <= t.n; ++i)
        EXPECT_FALSE (t.isLit (t.angleOf (i, start, end))) << i;
    EXPECT_EQ (litRingPixels (knobImage (40.0f, 0.0, false), 40.0f), 0);
    EXPECT_GT (litRingPixels (knobImage (40.0f, 0.5, false), 40.0f), 20);
}

TEST (LookAndFeel, BipolarKnobLightsFromItsCentre)
{
    const float middle = 0.5f * (start + end);
    // A bipolar knob lights from the middle, so at 0.5 nothing is lit.
    const auto centre = KnobTicks::compute (40.0f, 0.5f, start, end, true);
    EXPECT_NEAR (centre.span, 0.0f, 1e-6f);
    for (int i = 0; i <= centre.n; ++i)
        EXPECT_FALSE (centre.isLit (centre.angleOf (i, start, end)));
    EXPECT_EQ (litRingPixels (knobImage (40.0f, 0.5, true), 40.0f), 0);

    // The centre mark sits at 0.99R straight up.
    const auto image = knobImage (40.0f, 0.5, true);
    // y = 40 - 39.6 = 0.4, which truncates to row 0, in column 40.
    const auto mark = image.getPixelAt (40, (int) (40.0f - 0.99f * 40.0f));
    EXPECT_GT (mark.getBrightness(), Theme::bg.getBrightness() + 0.15f);

    // Below the centre, the ticks between the value and the middle light up, and only those.
    const auto below = KnobTicks::compute (40.0f, 0.25f, start, end, true);
    // The value angle is 1.25π + 0.25 * 1.5π = 1.625π, so exactly the ticks within [1.625π, 2π]
    // should be lit; the 0.001 margin absorbs float error.
    const float value = start + 0.25f * (end - start);
    for (int i = 0; i <= below.n; ++i)
    {
        const float a = below.angleOf (i, start, end);
        EXPECT_EQ (below.isLit (a), a >= value - 0.001f && a <= middle + 0.001f) << i;
    }
    EXPECT_GT (litRingPixels (knobImage (40.0f, 0.25, true), 40.0f), 10);
}

namespace
{
rk::Settings oneBarWithOneBarGap()
{
    rk::Settings s;
    s.roll.length = 0; // 1 bar
    s.roll.gap = 4;    // 1 bar of silence
    s.roll.rateStart = 4;
    s.roll.rateEnd = 6;
    return s;
}

// Strong blue above red. The pink drop zone fails this test because its red exceeds its blue.
bool isBarColour (juce::Colour c)
{
    return c.getBlue() > 160 && c.getBlue() > c.getRed();
}
} // namespace

TEST (TimelineView, OneBarRollWithOneBarGapDrawsTheDropAfterTheRoll)
{
    Timeline t;
    t.settings = oneBarWithOneBarGap();
    const auto l = Timeline::layoutFor (t.settings.roll, 912, 176);
    EXPECT_EQ (l.y0, 24.0f);
    EXPECT_EQ (l.plotH, 134.0f);
    EXPECT_EQ (l.rollLength, 1.0);
    EXPECT_EQ (l.lengthQuarters, 4.0);
    // The roll ends at 912 / 4 = 228 px, and everything right of that is drop zone.
    EXPECT_EQ (l.xEnd, 912.0f / 4);

    const auto image = paintOf (t, 912, 176);
    // buildSchedule fills t.hits and returns the count; every hit must land left of xEnd.
    const int n = rk::buildSchedule (t.settings.roll, t.bpm, t.hits);
    ASSERT_GT (n, 1);
    for (int i = 0; i < n; ++i)
        EXPECT_LT (l.xOf (t.hits[(size_t) i].position), l.xEnd);

    // Hits and sweep on the left of xEnd, only the pink drop zone right of it.
    int barPixelsBefore = 0, barPixelsAfter = 0;
    double red = 0, blue = 0;
    // The scan is inset 2 px from the plot's edges, and columns within 8 px past xEnd are skipped
    // so the boundary's edge pixels count on neither side.
    for (int y = (int) l.y0 + 2; y < (int) l.yBottom - 2; ++y)
        for (int x = 2; x < 910; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (x < (int) l.xEnd)
                barPixelsBefore += isBarColour (c) ? 1 : 0;
            else if (x > (int) l.xEnd + 8)
            {
                barPixelsAfter += isBarColour (c) ? 1 : 0;
                red += c.getRed();
                blue += c.getBlue();
            }
        }
    EXPECT_GT (barPixelsBefore, 200);
    EXPECT_EQ (barPixelsAfter, 0);
    EXPECT_GT (red, 1.3 * blue); // pink
}

TEST (TimelineView, NoGapMeansNoDropZone)
{
    Timeline t;
    t.settings.roll.gap = 0;
    const auto l = Timeline::layoutFor (t.settings.roll, 912, 176);
    // With no gap the roll fills the full width, so no drop zone is drawn.
    EXPECT_EQ (l.xEnd, 912.0f);
    const auto image = paintOf (t, 912, 176);
    // Right edge of the plot, mid height: no pink tint.
    const auto c = image.getPixelAt (900, 60);
    // Within 8 of blue, so the pixel is not tinted pink.
    EXPECT_LE (c.getRed(), c.getBlue() + 8);
}

TEST (LfoScopeView, ActiveScopeGlowsCyanInactiveStaysDim)
{
    EXPECT_FALSE (LfoScope::isActive (0.0f, 1.0f, 0.0f, 2.0f));
    EXPECT_FALSE (LfoScope::isActive (0.5f, 0.0f, 0.5f, 0.0f));
    EXPECT_FALSE (LfoScope::isActive (0.001f, 1.0f, 0.0f, 0.0f));
    // 0.001 is still inactive and 0.002 active, with the other three arguments as above.
    EXPECT_TRUE (LfoScope::isActive (0.002f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE (LfoScope::isActive (0.0f, 0.0f, 0.3f, 6.0f));

    const auto cyanPixels = [] (bool active)
    {
        LfoScope scope;
        scope.shownShape = 0;
        scope.shownValue = 0.0f;
        scope.shownActive = active;
        const auto image = paintOf (scope, 176, 105);
        int count = 0;
        for (int y = 0; y < 105; ++y)
            for (int x = 0; x < 176; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Cyan means high green and blue with low red.
                count += (c.getGreen() > 180 && c.getBlue() > 200 && c.getRed() < 120) ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT (cyanPixels (true), 100);
    EXPECT_EQ (cyanPixels (false), 0);
}

TEST (LfoScopeView, ShapesAtTheirKeyPoints)
{
    // Shape 4 flips from 1 to -1 at half a cycle, and shape -1 gives the same value as shape 0 at
    // a quarter cycle.
    EXPECT_NEAR (LfoScope::shapeAt (0, 0.25f), 1.0f, 1e-6f);
    EXPECT_EQ (LfoScope::shapeAt (1, 0.5f), 1.0f);
    EXPECT_EQ (LfoScope::shapeAt (2, 0.0f), -1.0f);
    EXPECT_EQ (LfoScope::shapeAt (3, 0.0f), 1.0f);
    EXPECT_EQ (LfoScope::shapeAt (4, 0.49f), 1.0f);
    EXPECT_EQ (LfoScope::shapeAt (4, 0.5f), -1.0f);
    EXPECT_EQ (LfoScope::shapeAt (5, 1.0f), -0.2f);
    EXPECT_EQ (LfoScope::shapeAt (5, 0.3f), -0.7f);
    EXPECT_NEAR (LfoScope::shapeAt (-1, 0.25f), 1.0f, 1e-6f);
}
