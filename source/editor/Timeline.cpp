/*
 * Draws the build-up preview from the settings, bpm and cursor the panel stores in its public
 * fields. Each paint rebuilds the hit schedule into the hits scratch array and gets a header strip
 * and a plot measured in quarter notes from layoutFor. It then paints, in order, the beat grid,
 * the filter sweep and its shade, the hit bars, the pitch line, the hatched drop gap and the play
 * cursor, so later layers cover earlier ones. A click anywhere calls onAudition with velocity 0.9.
 */
#include "Timeline.h"

#include "LookAndFeel.h"

#include <cmath>

namespace
{
// Below 1000 Hz the value rounds to whole hertz; from 1000 Hz it shows one decimal and a "k". For
// example, 1500 gives "1.5k" and 440.4 gives "440".
juce::String formatHz (float f)
{
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + "k";
    return juce::String ((int) std::nearbyint (f));
}

juce::Colour alpha (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}

// Height of a frequency on the log axis: 20 Hz at the bottom edge, 20 kHz at the top edge.
float sweepY (float f, float yBottom, float plotH)
{
    // The frequency is clamped to 20 Hz-20 kHz and taken as a ratio to 20 Hz, and 6.9077554 is ln
    // 1000, the log of the full span. So 20 Hz lands at yBottom, 20 kHz at yBottom - plotH, and
    // about 632 Hz halfway between.
    const float v = f < 20.0f ? 1.0f : std::min (f, 20000.0f) / 20.0f;
    return yBottom + plotH * std::log (v) / -6.9077554f;
}
} // namespace

Timeline::Timeline()
{
    setOpaque (false);
}

Timeline::Layout Timeline::layoutFor (const rk::RollSettings& roll, int w, int h)
{
    Layout l;
    // The header is at most 22 px and the plot starts 2 px below it. plotH also leaves up to 16 px
    // for bar numbers plus 4 px, clamped at 0. For example, h = 150 gives y0 = 24, plotH = 108 and
    // yBottom = 132.
    l.capH = (float) std::min (h, 22);
    l.y0 = l.capH + 2;
    l.plotW = (float) w;
    l.plotH = (float) std::max (h - (int) l.capH - std::min (h - (int) l.capH, 16) - 4, 0);
    l.yBottom = l.y0 + l.plotH;
    l.lengthQuarters = rk::lengthQuartersOf (roll);
    l.rollLength = rk::rollLengthOf (roll);
    // xEnd is the roll's share of the whole length. For example, a roll of 14 quarters in 16 puts
    // xEnd at 0.875 of the plot width, and the rest becomes the drop gap.
    l.xEnd = (float) (l.rollLength / l.lengthQuarters * l.plotW);
    return l;
}

void Timeline::mouseDown (const juce::MouseEvent&)
{
    if (onAudition)
        onAudition (0.9f);
}

void Timeline::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto& roll = settings.roll;
    // The schedule is rebuilt on every paint into the hits array; n is the number of hits.
    const int n = rk::buildSchedule (roll, bpm, hits);
    const auto l = layoutFor (roll, w, h);
    // The indices are clamped to 0-4 and 0-8 before they index the name tables.
    const int length = juce::jlimit (0, 4, (int) roll.length);
    const int rateStart = juce::jlimit (0, 8, (int) roll.rateStart);
    const int rateEnd = juce::jlimit (0, 8, (int) roll.rateEnd);

    // Header.
    g.setColour (Theme::text);
    g.setFont (Theme::font (12.0f, true).withExtraKerningFactor (0.16f));
    g.drawText ("BUILD-UP", juce::Rectangle<float> (0.0f, 0.0f, (float) w, l.capH),
                juce::Justification::centredLeft, true);
    // Duration in seconds is quarters x 60 / bpm. For example, 32 quarters at 124 BPM shows "15.5
    // S".
    const juce::String summary = juce::String (rk::lengthNames[(size_t) length]) + "   "
                                 + rk::rateNames[(size_t) rateStart] + " > " + rk::rateNames[(size_t) rateEnd] + "   "
                                 + juce::String (n) + " HITS   " + juce::String (60.0 * l.lengthQuarters / bpm, 1)
                                 + " S @ " + juce::String (bpm, 1) + " BPM";
    g.setColour (Theme::textMuted);
    g.setFont (Theme::mono (11.0f));
    g.drawText (summary, juce::Rectangle<float> (0.0f, 0.0f, (float) w, l.capH), juce::Justification::centredRight,
                true);

    const juce::Rectangle<float> plot (0.0f, l.y0, l.plotW, l.plotH);
    g.setColour (alpha (Theme::bg, 0xa6));
    g.fillRoundedRectangle (plot, 4.0f);

    // Beat grid and bar numbers.
    const int lengthQuarters = (int) l.lengthQuarters;
    const int bars = lengthQuarters / 4;
    // From 16 bars up, only one line per bar is drawn; below that, one per quarter, with the bar
    // lines brighter. The final line carries no number, and from 9 bars on every second number is
    // dropped; for example, 12 bars are labelled 1, 3, 5, 7, 9 and 11.
    const int step = bars >= 16 ? 4 : 1;
    g.setFont (Theme::mono (10.0f));
    for (int b = 0; b <= lengthQuarters; b += step)
    {
        const bool wholeBar = b % 4 == 0;
        const float x = (float) juce::roundToInt (l.xOf (b));
        g.setColour (wholeBar ? Theme::stroke.brighter (0.25f) : Theme::grid);
        g.fillRect (juce::Rectangle<float> (x, l.y0, 1.0f, l.plotH));
        if (wholeBar && b < lengthQuarters && !(bars >= 9 && (b / 4) % 2 == 1))
        {
            g.setColour (Theme::textDim.brighter (0.3f));
            g.drawText (juce::String (b / 4 + 1), juce::Rectangle<float> (x + 3, l.yBottom + 1, 30, 14),
                        juce::Justification::centredLeft, true);
        }
    }

    // Filter sweep, under the bars.
    {
        const float fs = juce::jlimit (20.0f, 20000.0f, settings.filterStart);
        const float fe = juce::jlimit (20.0f, 20000.0f, settings.filterEnd);
        // The exponent k runs from 1/4 at curve 0, through 1 at 0.5, to 4 at curve 1. With f = fs
        // * (fe/fs)^(t^k), a curve of 0.5 is a straight line on the log axis. 81 points span 0 to
        // xEnd.
        const float k = std::pow (2.0f, 4.0f * (juce::jlimit (0.0f, 1.0f, settings.filterCurve) - 0.5f));
        juce::Path curve;
        for (int i = 0; i <= 80; ++i)
        {
            const float t = (float) i / 80.0f;
            const float f = fs * std::pow (fe / fs, std::pow (t, k));
            const juce::Point<float> p (t * l.xEnd, sweepY (f, l.yBottom, l.plotH));
            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        // Type 1 shades down to the bottom and type 0 up to the top; type 2 gets no shade. For the
        // label, 0 is LP, 1 is HP and any other type is BP. The label uses the unclamped
        // frequencies.
        if (settings.filterType != 2)
        {
            const float yc = settings.filterType == 1 ? l.yBottom : l.y0;
            juce::Path shade (curve);
            shade.lineTo (l.xEnd, yc);
            shade.lineTo (0.0f, yc);
            shade.closeSubPath();
            g.setColour (alpha (Theme::cool, 0x1a));
            g.fillPath (shade);
        }
        Theme::strokeGlow (g, curve, alpha (Theme::cool, 0xcc), 1.3f, juce::PathStrokeType::rounded);

        const char* prefix = settings.filterType == 0 ? "LP " : settings.filterType == 1 ? "HP "
                                                                                         : "BP ";
        g.setColour (Theme::cool.brighter (0.3f));
        g.setFont (Theme::mono (10.0f));
        g.drawText (prefix + formatHz (settings.filterStart) + " > " + formatHz (settings.filterEnd),
                    juce::Rectangle<float> (8.0f, l.y0 + 5, std::max (l.plotW - 16, 0.0f), std::max (l.plotH - 10, 0.0f)),
                    juce::Justification::topLeft, true);
    }

    // Hits.
    if (n > 0)
    {
        // Each bar is 55% of the spacing between hits, clamped to 1.5-7 px. For example, 600 px
        // with 40 hits gives 8.25, which is clamped to 7.
        const float bw = juce::jlimit (1.5f, 7.0f, l.plotW / (float) n * 0.55f);
        for (int i = 0; i < n; ++i)
        {
            const auto& hit = hits[(size_t) i];
            // The colour moves from cool to accent with the hit's progress. Hits at or before the
            // cursor are brightened.
            juce::Colour c = Theme::cool.interpolatedWith (Theme::accent, juce::jlimit (0.0f, 1.0f, hit.progress));
            if (cursor >= 0.0f && (double) cursor >= hit.position)
                c = c.brighter (0.5f);
            // Bars are at least 3 px tall, so quiet hits stay visible.
            const float barH = std::max (hit.velocity * l.plotH * 0.82f, 3.0f);
            const float x = l.xOf (hit.position) - bw / 2;
            g.setGradientFill (juce::ColourGradient (c, 0.0f, l.yBottom - barH, alpha (c, 0x40), 0.0f, l.yBottom, false));
            g.fillRect (juce::Rectangle<float> (x, l.yBottom - barH, bw, barH));
            g.setColour (c.brighter (0.3f));
            g.fillRect (juce::Rectangle<float> (x, l.yBottom - barH, bw, 1.5f));
        }
    }

    // Pitch rise.
    if (roll.pitchRise > 0.05f && n > 1)
    {
        juce::Path line;
        for (int i = 0; i < n; ++i)
        {
            const auto& hit = hits[(size_t) i];
            // Pitch 0 sits 6 px above the bottom and pitch 24 sits 6 px below the top. The line is
            // drawn only when pitchRise exceeds 0.05 and there are at least two hits.
            const juce::Point<float> p (l.xOf (hit.position), (l.yBottom - 6) - hit.pitch / 24.0f * (l.plotH - 12));
            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        g.setColour (alpha (Theme::accentBright, 0x8c));
        g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Drop gap.
    if (l.lengthQuarters > l.rollLength)
    {
        // The gap spans from xEnd to the plot's right edge. Diagonal hatch lines every 8 px start
        // plotH to the left of xEnd, so the zone's lower-left corner is covered. They are clipped
        // to the zone, and the saved state restores the clip afterwards.
        const float gapW = l.plotW - l.xEnd;
        const juce::Rectangle<float> zone (l.xEnd, l.y0, gapW, l.plotH);
        g.setColour (alpha (Theme::meterHigh, 0x14));
        g.fillRect (zone);
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRectangle (zone);
            g.reduceClipRegion (clip);
            g.setColour (alpha (Theme::meterHigh, 0x40));
            for (float xs = l.xEnd - l.plotH; xs < l.xEnd + gapW; xs += 8.0f)
                g.drawLine (xs, l.yBottom, xs + l.plotH, l.y0, 1.0f);
        }
        g.setColour (Theme::meterHigh.brighter (0.3f));
        g.setFont (Theme::font (10.0f, true).withExtraKerningFactor (0.14f));
        g.drawText ("DROP",
                    juce::Rectangle<float> (l.xEnd + 2, l.y0 + 6, std::max (gapW - 4, 0.0f), std::max (l.plotH - 12, 0.0f)),
                    juce::Justification::centredTop, true);
    }

    // Play cursor.
    if (cursor >= 0.0f)
    {
        // A negative cursor means nothing plays, and no line is drawn.
        const float x = l.xOf (cursor);
        juce::Path line;
        line.startNewSubPath (x, l.y0);
        line.lineTo (x, l.yBottom);
        Theme::strokeGlow (g, line, juce::Colours::white, 1.5f, juce::PathStrokeType::rounded);
    }

    g.setColour (Theme::stroke);
    g.drawRoundedRectangle (plot, 4.0f, 1.0f);
}
