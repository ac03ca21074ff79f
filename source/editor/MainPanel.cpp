/*
 * Builds and lays out the editor's main panel: a header with the preset bar and tempo, a timeline
 * and play section, and six sections of eight parameter controls each, plus the sample browser,
 * LFO scope and volume knob. The constructor creates the controls by id and keeps them both in an
 * owning list and in a lookup map, which resized uses to place them on grids. Each call to tick
 * copies processor state into the child views and repaints only what changed. paint caches
 * everything but the tempo and status line in an image, which resized clears.
 */
#include "MainPanel.h"

#include "ChoiceBox.h"
#include "Knob.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Toggle.h"

#include <cmath>

namespace
{
constexpr const char* makerName = "Bramblework";
constexpr const char* versionText = "1.0.0";

juce::Colour alpha (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}

// The eight IDs of each section's cell grid, left to right, upper row first.
struct SectionCells
{
    // Drawn as the section heading in the section's top strip.
    const char* title;
    // Control i goes to column i % 4 and row i / 4 of the section's grid.
    std::array<const char*, 8> ids;
};
} // namespace

MainPanel::MainPanel (RudikoProcessor& p) :
    processor (p), browser (p), dragButton (p, "DRAG AUDIO")
{
    // The browser sets its own 20-pixel rows and scans its folder when built.
    timeline.setTooltip (
        "The build-up: each bar is a hit (height = velocity), the violet line is the filter sweep. Click to hear one hit.");
    previewButton.setTooltip ("Play the build-up now (no MIDI needed). Click again to stop.");
    dragButton.setTooltip ("Drag onto an audio track to drop this build-up as a WAV (rendered at the project tempo). "
                           "Click to save it to Music/Bramblework/Rudiko/Renders. "
                           "Hold Shift to drag or save the build-up as a MIDI file instead.");
    presetBox.setTooltip ("Presets: factory build-ups, then your own (saved in Music/Bramblework/Rudiko/Presets)");
    saveButton.setTooltip ("Save the current settings as a preset");
    // The preview button toggles on each click, and its new state decides which request the
    // onClick handler writes.
    previewButton.isPrimary = true;
    previewButton.setClickingTogglesState (true);

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &timeline, &lfoScope, &browser, &previewButton, &dragButton, &presetBox, &prevButton, &nextButton, &saveButton })
        addAndMakeVisible (c);

    // resized and tick look controls up by id, so every id their tables and lookups name must be
    // created here. The order of these calls does not affect placement.
    choice ("length", "Length");
    choice ("rateStart", "Start");
    choice ("rateEnd", "End");
    choice ("rateMode", "Mode");
    knob ("rateCurve", "Curve", true);
    knob ("swing", "Swing");
    knob ("humanize", "Humanize");
    choice ("gap", "Drop Gap");
    knob ("velStart", "Vel Start");
    knob ("velEnd", "Vel End");
    knob ("velCurve", "Vel Curve", true);
    knob ("accent", "Accent");
    knob ("pitchRise", "Pitch Rise");
    knob ("pitchCurve", "Pitch Curve", true);
    knob ("tighten", "Tighten");
    knob ("spread", "Spread");
    choice ("model", "Model");
    knob ("tune", "Tune", true);
    knob ("body", "Body");
    knob ("snap", "Snap");
    knob ("decay", "Decay");
    knob ("color", "Color");
    knob ("synthLevel", "Synth");
    knob ("sampleLevel", "Sample");
    choice ("filterType", "Filter");
    knob ("filterStart", "Start");
    knob ("filterEnd", "End");
    knob ("filterRes", "Reso");
    knob ("filterCurve", "Curve", true);
    knob ("drive", "Drive");
    knob ("crush", "Crush");
    knob ("width", "Width");
    choice ("delayTime", "Delay");
    knob ("delayFeedback", "Feedback");
    knob ("delayMix", "Delay Mix");
    toggle ("pingPong", "Stereo", "PING-PONG");
    knob ("reverbSize", "Size");
    knob ("reverbDamp", "Damp");
    knob ("reverbMix", "Reverb");
    knob ("fxRise", "FX Rise");
    choice ("lfoShape", "Shape");
    toggle ("lfoSync", "Sync", "TEMPO");
    choice ("lfoRate", "Rate");
    // lfoHz and lfoRate share one caption and, after resized, one cell. tick shows only the one
    // that matches the sync switch.
    knob ("lfoHz", "Rate");
    knob ("lfoRise", "Rise");
    choice ("lfoDest1", "Target A");
    knob ("lfoDepth1", "Depth A");
    choice ("lfoDest2", "Target B");
    knob ("lfoDepth2", "Depth B");
    knob ("volume", "Volume");
    choice ("trigger", "Trigger");
    toggle ("latch", "", "LATCH");
    toggle ("keyTrack", "", "KEY");
    // The static_cast holds because both ids were just added through toggle, which creates a
    // Toggle.
    static_cast<Toggle*> (controlsById.at ("latch"))
        ->button.setTooltip ("Latch: a note plays the whole build-up, even after it is released");
    static_cast<Toggle*> (controlsById.at ("keyTrack"))
        ->button.setTooltip ("Key track: the note transposes the snare (C3 = original pitch)");

    previewButton.onClick = [this]
    {
        // Writes 1 when this click turned the button on and 2 when it turned it off, and hands the
        // request to the processor through the atomic.
        processor.previewRequest.store (previewButton.getToggleState() ? 1 : 2);
    };
    timeline.onAudition = [this] (float velocity)
    {
        // Timeline clicks hand their hit's velocity to the processor through an atomic, so no
        // audio-side call is made from this thread.
        processor.auditionRequest.store (velocity);
    };
    dragButton.onStatus = [this] (const juce::String& text)
    {
        showStatus (text);
    };
    browser.onStatus = [this] (const juce::String& text)
    {
        showStatus (text);
    };
    connectPresetBar();

    refreshPresets();
}

// The map keeps raw pointers into objects that controls owns, so they stay valid for the panel's
// lifetime. A repeated id would overwrite the map entry while both controls stay owned and
// visible.
void MainPanel::add (const char* id, std::unique_ptr<juce::Component> control)
{
    addAndMakeVisible (*control);
    controlsById[id] = control.get();
    controls.push_back (std::move (control));
}

void MainPanel::knob (const char* id, const char* label, bool bipolar)
{
    add (id, std::make_unique<Knob> (processor.parameters, id, label, bipolar));
}

void MainPanel::choice (const char* id, const char* label)
{
    add (id, std::make_unique<ChoiceBox> (processor.parameters, id, label));
}

void MainPanel::toggle (const char* id, const char* caption, const char* buttonText)
{
    add (id, std::make_unique<Toggle> (processor.parameters, id, caption, buttonText));
}

void MainPanel::refreshPresets()
{
    // Cleared without notification, so rebuilding the list does not fire the box's change
    // handling.
    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("FACTORY");
    // Factory items take IDs 1 to numFactory, since a combo box rejects ID 0. User presets take
    // 1000 + index, so an ID tells which list it came from while there are fewer than 1000 factory
    // presets.
    for (int i = 0; i < Presets::numFactory; ++i)
        presetBox.addItem (Presets::factory[(size_t) i].name, i + 1);
    userPresets = Presets::userPresets();
    if (!userPresets.isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("YOURS");
        for (int i = 0; i < userPresets.size(); ++i)
            presetBox.addItem (userPresets.getReference (i).getFileNameWithoutExtension(), 1000 + i);
    }
    // The shown text is taken from the processor's preset name rather than from a selected ID, and
    // no change is sent.
    presetBox.setText (processor.presetName, juce::dontSendNotification);
}

void MainPanel::resized()
{
    // Clearing the cached image makes the next paint redraw it at the new size. sections is
    // rebuilt below for the same reason.
    staticLayer = {};
    const int W = getWidth();
    sections.clear();
    auto area = getLocalBounds().reduced (20, 0);

    headerArea = area.removeFromTop (58);
    const int top = (headerArea.getHeight() - 30) / 2;
    // g centres a 1010 px wide header layout in the width inside the 20 px margins, never treating
    // that width as less than 580. For example, W = 1120 gives g = (1080 - 1010) / 2 = 35, which
    // puts the preset box at x 341.
    const int g = (std::max (W - 40, 580) - 1010) / 2;
    prevButton.setBounds (g + 270, top, 30, 30);
    presetBox.setBounds (g + 306, top, 288, 30);
    nextButton.setBounds (g + 600, top, 30, 30);
    saveButton.setBounds (g + 636, top, 64, 30);

    // Below the 58 px header come rows of 196, 222 and 222 px with 10 px gaps, 718 px in all. On a
    // shorter panel removeFromTop returns smaller or empty rows.
    auto row1 = area.removeFromTop (196);
    area.removeFromTop (10);
    auto row2 = area.removeFromTop (222);
    area.removeFromTop (10);
    auto row3 = area.removeFromTop (222);

    // The play section takes the right 250 px of the first row, and the timeline gets what remains
    // after a 10 px gap.
    const auto playSection = row1.removeFromRight (250);
    row1.removeFromRight (10);
    const auto timelineSection = row1;
    timeline.setBounds (timelineSection.reduced (14, 10));

    auto play = playSection.reduced (12, 10);
    play.removeFromTop (20);
    previewButton.setBounds (play.removeFromTop (40));
    play.removeFromTop (8);
    auto band = play.removeFromTop (44);
    // The trigger box is at most 110 px wide on the left of a 44 px band. The two toggles then
    // split the band's remaining width in halves across its lower 28 px.
    controlsById.at ("trigger")->setBounds (band.removeFromLeft (std::min (110, band.getWidth())));
    band.removeFromTop (16);
    const int half = band.getWidth() / 2;
    controlsById.at ("latch")->setBounds (band.removeFromLeft (half));
    controlsById.at ("keyTrack")->setBounds (band);
    play.removeFromTop (8);
    dragButton.setBounds (play.removeFromTop (34));
    play.removeFromTop (2);
    // What is left of the play section becomes the status line area, which showStatus, tick and
    // paintStatus all use.
    statusArea = play;

    // The timeline section has an empty title, so paintSection draws its frame and brackets
    // without a heading.
    sections.push_back ({ {}, timelineSection });
    sections.push_back ({ "PLAY", playSection });

    const SectionCells cells[] = {
        { "ROLL", { "length", "rateStart", "rateEnd", "rateMode", "rateCurve", "swing", "humanize", "gap" } },
        { "DYNAMICS", { "velStart", "velEnd", "velCurve", "accent", "pitchRise", "pitchCurve", "tighten", "spread" } },
        { "SNARE", { "model", "tune", "body", "snap", "decay", "color", "synthLevel", "sampleLevel" } },
        { "FILTER + DRIVE", { "filterType", "filterStart", "filterEnd", "filterRes", "filterCurve", "drive", "crush", "width" } },
        { "DELAY + REVERB", { "delayTime", "delayFeedback", "delayMix", "pingPong", "reverbSize", "reverbDamp", "reverbMix", "fxRise" } },
        { "LFO", { "lfoShape", "lfoSync", "lfoRate", "lfoRise", "lfoDest1", "lfoDepth1", "lfoDest2", "lfoDepth2" } },
    };

    // There are two rows of three sections. The first two sections are 340 px wide with 10 px
    // gaps, and the third takes the rest. Index r * 3 + s walks the cell table in order.
    for (int r = 0; r < 2; ++r)
    {
        auto row = r == 0 ? row2 : row3;
        for (int s = 0; s < 3; ++s)
        {
            const auto& def = cells[r * 3 + s];
            juce::Rectangle<int> bounds;
            if (s < 2)
            {
                bounds = row.removeFromLeft (340);
                row.removeFromLeft (10);
            }
            else
            {
                bounds = row;
            }

            auto content = bounds.reduced (12, 10);
            content.removeFromTop (20);
            // The third section of each row gives up a 176 px right column. In the upper row it
            // holds the browser, and in the lower row the LFO scope and the volume knob.
            if (s == 2)
            {
                auto column = content.removeFromRight (176);
                content.removeFromRight (12);
                const int cellH = content.getHeight() / 2;
                if (r == 0)
                {
                    // The browser and the scope are raised 18 px into the 20 px title strip, so
                    // they start level with the section heading.
                    browser.setBounds (column.withTop (column.getY() - 18));
                }
                else
                {
                    // With the 222 px rows the content is 182 px tall and cellH is 91. The scope
                    // then gets 87 px, and the volume knob gets the 87 px left after an 8 px gap,
                    // 90 px wide and centred.
                    const int scopeH = std::min (cellH - 4, column.getHeight());
                    const auto scope = column.removeFromTop (scopeH);
                    lfoScope.setBounds (scope.withTop (scope.getY() - 18));
                    column.removeFromTop (8);
                    controlsById.at ("volume")->setBounds (column.withSizeKeepingCentre (90, column.getHeight()));
                }
            }

            // Example: a 340 px section leaves 316 by 182 px of content, so each of the eight
            // cells is 79 by 91 px.
            const int cw = content.getWidth() / 4, ch = content.getHeight() / 2;
            for (int i = 0; i < 8; ++i)
                controlsById.at (def.ids[(size_t) i])
                    ->setBounds (content.getX() + (i % 4) * cw, content.getY() + (i / 4) * ch, cw, ch);

            sections.push_back ({ def.title, bounds });
        }
    }

    // lfoHz is in no cell table. It copies lfoRate's bounds, which exist only after the loop
    // above, so the two overlap exactly.
    controlsById.at ("lfoHz")->setBounds (controlsById.at ("lfoRate")->getBounds());
}

void MainPanel::tick()
{
    // One settings snapshot feeds every comparison below, so all parts of this tick see the same
    // values.
    const auto s = processor.readSettings();
    const float tempo = processor.hostTempo.load();

    // 1. Timeline content.
    const auto& r = s.roll;
    // The key holds the values whose change refreshes the timeline. Comparing it with the last key
    // skips timeline repaints on ticks where none of them moved. An empty last key forces the
    // first update.
    const std::vector<float> key{
        (float) r.length, (float) r.rateStart, (float) r.rateEnd, r.smooth ? 1.0f : 0.0f, r.rateCurve, r.swing,
        r.humanize, (float) r.gap, r.velStart, r.velEnd, r.velCurve, r.accent, r.pitchRise, r.pitchCurve,
        (float) s.filterType, s.filterStart, s.filterEnd, s.filterCurve, s.lfoDepth1, s.lfoDepth2,
        (float) s.lfoDest1, (float) s.lfoDest2, tempo
    };
    if (timeline.lastKey.empty() || key != timeline.lastKey)
    {
        timeline.lastKey = key;
        timeline.settings = s;
        timeline.bpm = tempo;
        timeline.repaint();
    }

    // 2. Play cursor.
    const bool isPlaying = processor.playing.load();
    // -1 marks no playback. Any change larger than 0.0001, including a start or stop, moves and
    // repaints the cursor.
    const float p = isPlaying ? processor.playPosition.load() : -1.0f;
    if (std::abs (p - timeline.cursor) > 0.0001f)
    {
        timeline.cursor = p;
        timeline.repaint();
    }

    // 3. LFO scope.
    const float lfo = processor.lfoValue.load();
    // The raw choice value is rounded to the shape index that LfoScope's shape function switches
    // on.
    const int shape = juce::roundToInt (processor.parameters.getRawParameterValue ("lfoShape")->load());
    const bool active = LfoScope::isActive (s.lfoDepth1, (float) s.lfoDest1, s.lfoDepth2, (float) s.lfoDest2);
    // The scope's initial values of 2.0 and shape -1 make this true on the first tick. After that,
    // value changes under 0.01 are ignored.
    if (std::abs (lfo - lfoScope.shownValue) > 0.01f || shape != lfoScope.shownShape || active != lfoScope.shownActive)
    {
        lfoScope.shownValue = lfo;
        lfoScope.shownShape = shape;
        lfoScope.shownActive = active;
        lfoScope.repaint();
    }

    // 4. Sample browser.
    if (++tickCount % 45 == 0)
        browser.refresh();
    const int version = processor.sampleVersion.load();
    // A changed sample version refreshes the browser at once instead of waiting for the next 45th
    // tick.
    if (version != browser.lastSampleVersion)
    {
        browser.lastSampleVersion = version;
        browser.refresh();
        browser.repaint();
    }

    // 5. Only one of the two rate controls shows.
    const bool sync = processor.parameters.getRawParameterValue ("lfoSync")->load() > 0.5f;
    // The raw sync value is read as on above 0.5. Exactly one of the two overlapping rate controls
    // is visible after each tick.
    controlsById.at ("lfoRate")->setVisible (sync);
    controlsById.at ("lfoHz")->setVisible (!sync);

    // 6. A preview that ended by itself pops its button out.
    if (wasPlaying && !isPlaying && previewButton.getToggleState())
        previewButton.setToggleState (false, juce::dontSendNotification);
    // Kept for the falling-edge test above. The button pops out only when playback went from on to
    // off while the button was still down.
    wasPlaying = isPlaying;

    // 7. Tempo.
    if (std::abs (tempo - shownBpm) > 0.05f)
    {
        shownBpm = tempo;
        // Only the header is repainted, and paintTempo draws the number over the cached image.
        // Changes of 0.05 BPM or less are ignored.
        repaint (headerArea.getIntersection (getLocalBounds()));
    }

    // 8. Preset name.
    if (presetBox.getText() != processor.presetName)
        presetBox.setText (processor.presetName, juce::dontSendNotification);

    // 9. Status message life.
    if (statusTicks > 0 && --statusTicks == 0)
        repaint (statusArea.getIntersection (getLocalBounds()));

    // 10. Sample line.
    if (version != lastSampleCount)
    {
        lastSampleCount = version;
        repaint (statusArea.getIntersection (getLocalBounds()));
    }
}

void MainPanel::showStatus (const juce::String& text)
{
    status = text;
    // A message stays up for 120 ticks. tick counts them down and repaints the line at zero, when
    // paintStatus falls back to the sample line.
    statusTicks = 120;
    repaint (statusArea.getIntersection (getLocalBounds()));
}

void MainPanel::paint (juce::Graphics& g)
{
    // Everything but the tempo and the status line stays the same from tick to tick: it is drawn
    // once per device scale into an opaque image that is then copied. At whole-number scales
    // the copy is exact, so the pixels are those of drawing it directly.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The cache is rebuilt when resized has cleared it or the device scale has changed. Its size
    // is rounded and at least 1 px, so at scale 1.5 a width of 1101 gives 1652 px.
    if (!staticLayer.isValid() || scale != staticLayerScale)
    {
        staticLayerScale = scale;
        staticLayer = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) getWidth() * scale)),
                                   std::max (1, juce::roundToInt ((float) getHeight() * scale)), false,
                                   juce::SoftwareImageType());
        juce::Graphics layer (staticLayer);
        // The layer is drawn in logical coordinates scaled up to physical pixels, and the copy
        // below scales it back down by the same factor.
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (layer);
        paintHeader (layer);
        for (const auto& section : sections)
            paintSection (layer, section);
    }
    g.drawImageTransformed (staticLayer, juce::AffineTransform::scale (1.0f / scale));
    // The tempo and status line change between ticks, so they are painted over the cached image on
    // every paint.
    paintTempo (g);
    paintStatus (g);
}

void MainPanel::paintBackdrop (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (Theme::bg);
    // Two radial glows over the background: a violet one centred at 22 % of the width and an
    // accent one from near the bottom right corner.
    g.setGradientFill (juce::ColourGradient (alpha (Theme::cool, 0x29), 0.22f * W, 0.0f, alpha (Theme::cool, 0),
                                             0.67f * W, 0.0f, true));
    g.fillRect (0.0f, 0.0f, W, H);
    g.setGradientFill (juce::ColourGradient (alpha (Theme::accent, 0x17), 0.85f * W, H, alpha (Theme::accent, 0),
                                             1.35f * W, H, true));
    g.fillRect (0.0f, 0.0f, W, H);

    g.setColour (alpha (Theme::accent, 0x09));
    // Grid lines every 20 px in both directions, at very low alpha.
    for (int x = 20; x < getWidth(); x += 20)
        g.fillRect (juce::Rectangle<float> ((float) x, 0.0f, 1.0f, H));
    for (int y = 20; y < getHeight(); y += 20)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) y, W, 1.0f));
}

void MainPanel::paintHeader (juce::Graphics& g)
{
    const float hx = (float) headerArea.getX(), hy = (float) headerArea.getY();
    const float hw = (float) headerArea.getWidth(), hh = (float) headerArea.getHeight();
    const auto positive = [] (float v)
    {
        return std::max (v, 0.0f);
    };

    // Logo: a miniature knob at about 60 %.
    const juce::Point<float> c (hx + 17, hy + hh / 2 - 2);
    const auto at = [c] (float degrees, float q)
    {
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<float> (c.x + q * std::sin (a), c.y - q * std::cos (a));
    };
    for (int k = 0; k <= 10; ++k)
    {
        // There are 11 ticks from 225 degrees in 27 degree steps, a 270 degree sweep. Ticks 0 to 6
        // are graded from cool to accent, and the rest use the stroke colour.
        const float theta = 225.0f + 27.0f * (float) k;
        const juce::Colour colour = k == 0   ? Theme::cool
                                    : k <= 5 ? Theme::cool.interpolatedWith (Theme::accent, (float) k / 6.0f)
                                    : k == 6 ? Theme::accent
                                             : Theme::stroke;
        g.setColour (colour);
        g.drawLine (juce::Line<float> (at (theta, 11.333f), at (theta, 15.583f)), 1.8889f);
    }
    g.setColour (Theme::panelLight);
    g.fillEllipse (c.x - 8.5f, c.y - 8.5f, 17.0f, 17.0f);
    g.setColour (Theme::stroke.brighter (0.3f));
    g.drawEllipse (c.x - 8.5f, c.y - 8.5f, 17.0f, 17.0f, 0.7083f);
    g.setColour (juce::Colours::white);
    // The 27 degree pointer equals 225 + 6 × 27 modulo 360, so it points at tick 6, the last lit
    // one.
    g.drawLine (juce::Line<float> (at (27.0f, 1.8889f), at (27.0f, 6.611f)), 1.4167f);

    const auto titleFont = Theme::font (23.0f, true).withExtraKerningFactor (0.12f);
    const juce::String title = processor.getName().toUpperCase();
    g.setColour (Theme::text);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (hx + 46, hy, positive (hw - 46), positive (hh - 4)),
                juce::Justification::centredLeft, true);

    // The subtitle starts 148 in, or after the name when the system's bold face is wider than that.
    const float subX = std::max (hx + 148, hx + 46 + titleFont.getStringWidthFloat (title) + 10);
    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (10.5f, true).withExtraKerningFactor (0.18f));
    g.drawText ("SNARE BUILD-UPS", juce::Rectangle<float> (subX, hy, positive (hx + hw - subX), positive (hh - 2)),
                juce::Justification::centredLeft, true);

    // The right 300 px of the header hold the maker and version text. It is right-aligned to stop
    // 110 px before the edge, leaving the 96 px tempo box and a 14 px gap.
    const float rw = std::min (hw, 300.0f), rx = hx + hw - rw;
    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (12.5f, true).withExtraKerningFactor (0.02f));
    g.drawText (juce::String (makerName).toLowerCase() + "  /  v" + versionText,
                juce::Rectangle<float> (rx, hy, positive (rw - 96 - 14), hh), juce::Justification::centredRight, true);
}

void MainPanel::paintTempo (juce::Graphics& g)
{
    const float hx = (float) headerArea.getX(), hy = (float) headerArea.getY();
    const float hw = (float) headerArea.getWidth(), hh = (float) headerArea.getHeight();
    const float rw = std::min (hw, 300.0f), rx = hx + hw - rw;
    const float boxW = std::min (rw, 96.0f);
    // The box is 26 px tall, centred vertically and right-aligned in the same 300 px region that
    // paintHeader leaves free.
    const juce::Rectangle<float> box (rx + rw - boxW, hy + (hh - 26) / 2, boxW, 26.0f);
    g.setColour (Theme::bg);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (alpha (Theme::accent, 0x8c));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (Theme::accentBright);
    g.setFont (Theme::mono (13.0f));
    // The number shows one decimal, so 124 reads as 124.0.
    g.drawText (juce::String (shownBpm, 1), juce::Rectangle<float> (box.getX(), box.getY(), 62.0f, 26.0f),
                juce::Justification::centredRight, true);
    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (10.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("BPM", juce::Rectangle<float> (box.getX() + 64, box.getY(), 32.0f, 26.0f),
                juce::Justification::centredLeft, true);
}

void MainPanel::paintSection (juce::Graphics& g, const Section& section)
{
    const auto b = section.bounds.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setGradientFill (
        juce::ColourGradient (alpha (Theme::panelLight, 0xd9), 0.0f, y, alpha (Theme::panel, 0xe6), 0.0f, y + h, false));
    g.fillRoundedRectangle (b, 4.0f);

    const juce::Rectangle<float> inset (x + 0.5f, y + 0.5f, std::max (w - 1, 0.0f), std::max (h - 1, 0.0f));
    g.setColour (Theme::stroke);
    g.drawRoundedRectangle (inset, 4.0f, 1.0f);

    const float x0 = inset.getX(), y0 = inset.getY(), x1 = inset.getRight(), y1 = inset.getBottom();
    // Each corner bracket's arms are 20 % of the section height, but no longer than 14 px.
    const float L = std::min (0.2f * h, 14.0f);
    juce::Path brackets;
    const auto corner = [&brackets] (juce::Point<float> a, juce::Point<float> m, juce::Point<float> e)
    {
        brackets.startNewSubPath (a);
        brackets.lineTo (m);
        brackets.lineTo (e);
    };
    corner ({ x0 + L, y0 }, { x0, y0 }, { x0, y0 + L });
    corner ({ x1 - L, y0 }, { x1, y0 }, { x1, y0 + L });
    corner ({ x0 + L, y1 }, { x0, y1 }, { x0, y1 - L });
    corner ({ x1 - L, y1 }, { x1, y1 }, { x1, y1 - L });
    g.setColour (alpha (Theme::accent, 0x1f));
    // The brackets are stroked twice, first wide and faint, then narrow and strong.
    g.strokePath (brackets, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (alpha (Theme::accent, 0xbf));
    g.strokePath (brackets, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (section.title.isNotEmpty())
    {
        // The title strip is up to 16 px tall. It shrinks to fit sections less than 36 px tall,
        // and the 11 px accent bar is centred in it.
        const float th = std::min (std::max (h - 20, 0.0f), 16.0f);
        g.setColour (Theme::accent);
        g.fillRoundedRectangle (x + 14, y + 10 + (th - 11) / 2, 3.0f, 11.0f, 1.5f);
        g.setColour (Theme::text);
        g.setFont (Theme::font (11.5f, true).withExtraKerningFactor (0.18f));
        g.drawText (section.title, juce::Rectangle<float> (x + 24, y + 10, std::max (w - 38, 0.0f), th),
                    juce::Justification::centredLeft, true);
    }
}

void MainPanel::paintStatus (juce::Graphics& g)
{
    // While a message's ticks last, the message shows in bold and bright. Otherwise the line names
    // the sample file or says the synth snare plays alone.
    const bool message = statusTicks > 0;
    juce::String text = status;
    if (!message)
        text = processor.samplePath.isNotEmpty()
                   ? "Sample: " + juce::File (processor.samplePath).getFileNameWithoutExtension()
                   : juce::String ("Synth snare (drop a sample to layer)");
    g.setFont (Theme::font (11.0f, message));
    g.setColour (message ? Theme::accentBright : Theme::textMuted);
    // drawFittedText may wrap the text onto at most two lines in the status area.
    g.drawFittedText (text, statusArea, juce::Justification::centred, 2);
}
