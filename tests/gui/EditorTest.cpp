/*
 * Each test drives a real processor and its open editor through the fixture. It sets parameters in
 * their own units as a host would, calls the editor's timer callback by hand through tick(), and
 * checks what the panel and its views then show. Layout checks compare bounds in the unscaled 1240
 * x 750 canvas space, because resizing only changes the editor's transform. Preview tests depend
 * on a strict order: a click or parameter change, then a processed block for the processor to act
 * on it, then a tick for the editor to catch up with the processor's atomics.
 */
#include "EditorFixture.h"

#include "ChoiceBox.h"
#include "Knob.h"
#include "Toggle.h"

#include <set>

// Declared so ThePlugInOpensThisEditor can build the processor through JUCE's plug-in entry point,
// the way a host does, rather than constructing RudikoProcessor directly.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST_F (EditorFixture, OpensOnTheCanvasWithLockedAspectRatio)
{
    EXPECT_EQ (editor->getWidth(), 1240);
    EXPECT_EQ (editor->getHeight(), 750);
    EXPECT_TRUE (editor->isResizable());
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 930);
    EXPECT_EQ (c->getMinimumHeight(), 562);
    EXPECT_EQ (c->getMaximumWidth(), 2480);
    EXPECT_EQ (c->getMaximumHeight(), 1500);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1240.0 / 750.0);
    // The panel keeps canvas bounds at every editor size, so all the layout tables below can stay
    // in canvas coordinates.
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1240, 750));
}

TEST_F (EditorFixture, ScalesTheWholeCanvasAtMinimumWidth)
{
    auto* c = editor->getConstrainer();
    // Only the right edge is treated as stretching, so the width of 930 drives the size: with the
    // fixed ratio the height becomes 930 * 750 / 1240 = 562.5, and the requested 900 is ignored.
    c->setBoundsForComponent (editor.get(), { 0, 0, 930, 900 }, false, false, false, true);
    EXPECT_EQ (editor->getWidth(), 930);
    // A tolerance of 1 covers rounding 562.5 to an integer height.
    EXPECT_NEAR (editor->getHeight(), 562.5, 1.0);
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1240, 750)); // only the transform changes

    // Every control sits where the canvas puts it, times 930 / 1240.
    for (const auto& [id, control] : panel().controlsById)
    {
        // Maps the control's origin through the panel's scale transform into editor space. For
        // example, volume at (1075, 621) should land at (806.25, 465.75).
        const auto at = editor->getLocalPoint (control, juce::Point<float>());
        EXPECT_NEAR (at.x, control->getX() * 0.75f, 0.01f) << id;
        EXPECT_NEAR (at.y, control->getY() * 0.75f, 0.01f) << id;
    }

    // The bottom and right edges are stretched far beyond the limits, so the constrainer must
    // clamp to the 2x maximum.
    c->setBoundsForComponent (editor.get(), { 0, 0, 5000, 5000 }, false, false, true, true);
    EXPECT_LE (editor->getWidth(), 2480);
    EXPECT_LE (editor->getHeight(), 1500);
}

namespace
{
// Picks which control class the cell's component must be, and which of the per-kind checks apply.
enum class Kind
{
    knob,
    choice,
    toggle
};

// One expected control: its parameter id, its drawn caption, a per-kind extra, and its bounds in
// canvas coordinates relative to the panel.
struct Cell
{
    const char* id;
    Kind kind;
    const char* caption; // upper case, as drawn
    const char* extra;   // toggle: button text; knob: "bipolar" or ""
    juce::Rectangle<int> cell;
};

// There is one row per parameter id. lfoRate and lfoHz share one cell because only one of them is
// visible at a time; see SyncSwapsTheRateControlWithinOneTick.
const Cell cells[] = {
    { "trigger", Kind::choice, "TRIGGER", "", { 982, 136, 110, 44 } },
    { "latch", Kind::toggle, "", "LATCH", { 1092, 152, 58, 28 } },
    { "keyTrack", Kind::toggle, "", "KEY", { 1150, 152, 58, 28 } },
    { "length", Kind::choice, "LENGTH", "", { 32, 294, 79, 91 } },
    { "rateStart", Kind::choice, "START", "", { 111, 294, 79, 91 } },
    { "rateEnd", Kind::choice, "END", "", { 190, 294, 79, 91 } },
    { "rateMode", Kind::choice, "MODE", "", { 269, 294, 79, 91 } },
    { "rateCurve", Kind::knob, "CURVE", "bipolar", { 32, 385, 79, 91 } },
    { "swing", Kind::knob, "SWING", "", { 111, 385, 79, 91 } },
    { "humanize", Kind::knob, "HUMANIZE", "", { 190, 385, 79, 91 } },
    { "gap", Kind::choice, "DROP GAP", "", { 269, 385, 79, 91 } },
    { "velStart", Kind::knob, "VEL START", "", { 382, 294, 79, 91 } },
    { "velEnd", Kind::knob, "VEL END", "", { 461, 294, 79, 91 } },
    { "velCurve", Kind::knob, "VEL CURVE", "bipolar", { 540, 294, 79, 91 } },
    { "accent", Kind::knob, "ACCENT", "", { 619, 294, 79, 91 } },
    { "pitchRise", Kind::knob, "PITCH RISE", "", { 382, 385, 79, 91 } },
    { "pitchCurve", Kind::knob, "PITCH CURVE", "bipolar", { 461, 385, 79, 91 } },
    { "tighten", Kind::knob, "TIGHTEN", "", { 540, 385, 79, 91 } },
    { "spread", Kind::knob, "SPREAD", "", { 619, 385, 79, 91 } },
    { "model", Kind::choice, "MODEL", "", { 732, 294, 72, 91 } },
    { "tune", Kind::knob, "TUNE", "bipolar", { 804, 294, 72, 91 } },
    { "body", Kind::knob, "BODY", "", { 876, 294, 72, 91 } },
    { "snap", Kind::knob, "SNAP", "", { 948, 294, 72, 91 } },
    { "decay", Kind::knob, "DECAY", "", { 732, 385, 72, 91 } },
    { "color", Kind::knob, "COLOR", "", { 804, 385, 72, 91 } },
    { "synthLevel", Kind::knob, "SYNTH", "", { 876, 385, 72, 91 } },
    { "sampleLevel", Kind::knob, "SAMPLE", "", { 948, 385, 72, 91 } },
    { "filterType", Kind::choice, "FILTER", "", { 32, 526, 79, 91 } },
    { "filterStart", Kind::knob, "START", "", { 111, 526, 79, 91 } },
    { "filterEnd", Kind::knob, "END", "", { 190, 526, 79, 91 } },
    { "filterRes", Kind::knob, "RESO", "", { 269, 526, 79, 91 } },
    { "filterCurve", Kind::knob, "CURVE", "bipolar", { 32, 617, 79, 91 } },
    { "drive", Kind::knob, "DRIVE", "", { 111, 617, 79, 91 } },
    { "crush", Kind::knob, "CRUSH", "", { 190, 617, 79, 91 } },
    { "width", Kind::knob, "WIDTH", "", { 269, 617, 79, 91 } },
    { "delayTime", Kind::choice, "DELAY", "", { 382, 526, 79, 91 } },
    { "delayFeedback", Kind::knob, "FEEDBACK", "", { 461, 526, 79, 91 } },
    { "delayMix", Kind::knob, "DELAY MIX", "", { 540, 526, 79, 91 } },
    { "pingPong", Kind::toggle, "STEREO", "PING-PONG", { 619, 526, 79, 91 } },
    { "reverbSize", Kind::knob, "SIZE", "", { 382, 617, 79, 91 } },
    { "reverbDamp", Kind::knob, "DAMP", "", { 461, 617, 79, 91 } },
    { "reverbMix", Kind::knob, "REVERB", "", { 540, 617, 79, 91 } },
    { "fxRise", Kind::knob, "FX RISE", "", { 619, 617, 79, 91 } },
    { "lfoShape", Kind::choice, "SHAPE", "", { 732, 526, 72, 91 } },
    { "lfoSync", Kind::toggle, "SYNC", "TEMPO", { 804, 526, 72, 91 } },
    { "lfoRate", Kind::choice, "RATE", "", { 876, 526, 72, 91 } },
    { "lfoHz", Kind::knob, "RATE", "", { 876, 526, 72, 91 } },
    { "lfoRise", Kind::knob, "RISE", "", { 948, 526, 72, 91 } },
    { "lfoDest1", Kind::choice, "TARGET A", "", { 732, 617, 72, 91 } },
    { "lfoDepth1", Kind::knob, "DEPTH A", "", { 804, 617, 72, 91 } },
    { "lfoDest2", Kind::choice, "TARGET B", "", { 876, 617, 72, 91 } },
    { "lfoDepth2", Kind::knob, "DEPTH B", "", { 948, 617, 72, 91 } },
    { "volume", Kind::knob, "VOLUME", "", { 1075, 621, 90, 87 } },
};
} // namespace

TEST_F (EditorFixture, EveryControlSitsInItsCell)
{
    // Guards the table itself, so a dropped row cannot quietly shrink what is checked.
    ASSERT_EQ (std::size (cells), 53u);
    for (const auto& c : cells)
    {
        SCOPED_TRACE (c.id);
        // Asserted first, so a missing id ends this row before at() is reached.
        ASSERT_EQ (panel().controlsById.count (c.id), 1u);
        auto* control = panel().controlsById.at (c.id);
        EXPECT_EQ (control->getBounds(), c.cell);
        // The control must be a direct child of the panel, otherwise its bounds would not be
        // canvas coordinates.
        EXPECT_EQ (control->getParentComponent(), &panel());
        switch (c.kind)
        {
            case Kind::knob:
            {
                auto* knob = dynamic_cast<Knob*> (control);
                ASSERT_NE (knob, nullptr);
                EXPECT_EQ (knob->caption, c.caption);
                // The bipolar flag is stored as a "bipolar" property on the slider; an unset
                // property converts to false, which is what rows with an empty extra expect.
                EXPECT_EQ ((bool) knob->slider.getProperties()["bipolar"], juce::String (c.extra) == "bipolar");
                EXPECT_NE (knob->attachment, nullptr);
                break;
            }
            case Kind::choice:
            {
                auto* box = dynamic_cast<ChoiceBox*> (control);
                ASSERT_NE (box, nullptr);
                EXPECT_EQ (box->caption, c.caption);
                // A choice box has no attachment check. Instead, its items and selection must
                // mirror the AudioParameterChoice with the same id.
                auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor->parameters.getParameter (c.id));
                ASSERT_NE (parameter, nullptr);
                EXPECT_EQ (box->combo.getNumItems(), parameter->choices.size());
                EXPECT_EQ (box->combo.getSelectedItemIndex(), parameter->getIndex());
                break;
            }
            case Kind::toggle:
            {
                auto* toggle = dynamic_cast<Toggle*> (control);
                ASSERT_NE (toggle, nullptr);
                EXPECT_EQ (toggle->caption, c.caption);
                // For toggles, extra holds the button text. Header toggles such as LATCH and KEY
                // have an empty caption.
                EXPECT_EQ (toggle->button.getButtonText(), c.extra);
                EXPECT_NE (toggle->attachment, nullptr);
                break;
            }
        }
    }

    // The other components.
    const std::pair<juce::Component*, juce::Rectangle<int>> others[] = {
        { &panel().prevButton, { 365, 14, 30, 30 } },
        { &panel().presetBox, { 401, 14, 288, 30 } },
        { &panel().nextButton, { 695, 14, 30, 30 } },
        { &panel().saveButton, { 731, 14, 64, 30 } },
        { &panel().timeline, { 34, 68, 912, 176 } },
        { &panel().previewButton, { 982, 88, 226, 40 } },
        { &panel().dragButton, { 982, 188, 226, 34 } },
        { &panel().browser, { 1032, 276, 176, 200 } },
        { &panel().lfoScope, { 1032, 508, 176, 105 } },
    };
    // getName() only labels a failure; it plays no part in the comparison.
    for (const auto& [component, bounds] : others)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
    // statusArea and headerArea are plain rectangles rather than components, so they are compared
    // directly.
    EXPECT_EQ (panel().statusArea, juce::Rectangle<int> (982, 224, 226, 20));
    EXPECT_EQ (panel().headerArea, juce::Rectangle<int> (20, 0, 1200, 58));

    // The sections are matched by index, so their order is part of what is tested. The first
    // section, around the timeline, has an empty title.
    const std::pair<const char*, juce::Rectangle<int>> sections[] = {
        { "", { 20, 58, 940, 196 } },
        { "PLAY", { 970, 58, 250, 196 } },
        { "ROLL", { 20, 264, 340, 222 } },
        { "DYNAMICS", { 370, 264, 340, 222 } },
        { "SNARE", { 720, 264, 500, 222 } },
        { "FILTER + DRIVE", { 20, 496, 340, 222 } },
        { "DELAY + REVERB", { 370, 496, 340, 222 } },
        { "LFO", { 720, 496, 500, 222 } },
    };
    // Asserted first so that indexing panel().sections stays within its size.
    ASSERT_EQ (panel().sections.size(), std::size (sections));
    for (size_t i = 0; i < std::size (sections); ++i)
    {
        EXPECT_EQ (panel().sections[i].title, sections[i].first);
        EXPECT_EQ (panel().sections[i].bounds, sections[i].second);
    }
}

// The set drops duplicates, so finding 53 distinct ids while the panel holds 53 controls means a
// one-to-one mapping.
TEST_F (EditorFixture, EveryParameterHasExactlyOneControl)
{
    std::set<juce::String> ids;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.insert (ranged->getParameterID());
    ASSERT_EQ (ids.size(), 53u);
    EXPECT_EQ (panel().controls.size(), 53u);
    EXPECT_EQ (panel().controlsById.size(), 53u);
    for (const auto& id : ids)
        EXPECT_EQ (panel().controlsById.count (id), 1u) << id;

    // Each control is owned once and registered once.
    std::set<juce::Component*> owned;
    // controls holds the owning pointers and controlsById the lookup pointers. Every looked-up
    // pointer must be one that is owned.
    for (const auto& c : panel().controls)
        owned.insert (c.get());
    for (const auto& [id, control] : panel().controlsById)
        EXPECT_EQ (owned.count (control), 1u) << id;
}

// Every check comes straight after set() with no tick, so the attachments must move the controls
// while setValueNotifyingHost runs.
TEST_F (EditorFixture, ControlsFollowTheirParameters)
{
    set ("swing", 0.5f);
    // Model index 3 is shown by the combo as "RIM".
    set ("model", 3.0f);
    set ("pingPong", 0.0f);
    auto* swing = dynamic_cast<Knob*> (panel().controlsById.at ("swing"));
    auto* model = dynamic_cast<ChoiceBox*> (panel().controlsById.at ("model"));
    auto* pingPong = dynamic_cast<Toggle*> (panel().controlsById.at ("pingPong"));
    EXPECT_NEAR (swing->slider.getValue(), 0.5, 1e-6);
    EXPECT_EQ (model->combo.getText(), "RIM");
    EXPECT_FALSE (pingPong->button.getToggleState());

    // click() flips the toggle with a synchronous notification, so the attachment has already
    // written the parameter when the raw value is read; above 0.5 means on.
    click (pingPong->button);
    EXPECT_GT (processor->parameters.getRawParameterValue ("pingPong")->load(), 0.5f);
}

// lfoSync decides which of the lfoRate choice and the lfoHz knob is visible. The swap happens in
// the timer callback, so each check follows exactly one tick.
TEST_F (EditorFixture, SyncSwapsTheRateControlWithinOneTick)
{
    auto* rate = panel().controlsById.at ("lfoRate");
    auto* hz = panel().controlsById.at ("lfoHz");
    // Visibility is set only in the timer callback, so a first tick is needed; with the default
    // sync on, the rate choice is the one shown.
    tick();
    EXPECT_TRUE (rate->isVisible());
    EXPECT_FALSE (hz->isVisible());

    set ("lfoSync", 0.0f);
    tick();
    EXPECT_FALSE (rate->isVisible());
    EXPECT_TRUE (hz->isVisible());

    set ("lfoSync", 1.0f);
    tick();
    EXPECT_TRUE (rate->isVisible());
    EXPECT_FALSE (hz->isVisible());
}

namespace
{
// Runs one block of the processor with the given MIDI.
void runBlock (RudikoProcessor& processor, juce::MidiBuffer& midi)
{
    // Stereo with 512 samples, the block size the tests pass to prepareToPlay. The buffer is
    // cleared so its input is silence.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    processor.processBlock (buffer, midi);
}
} // namespace

// The button must stay down for the whole roll and pop out on the first tick after playing turns
// false.
TEST_F (EditorFixture, PreviewButtonPopsOutWhenItsRollEnds)
{
    set ("length", 0.0f); // one bar
    // prepareToPlay runs before any block so the processor knows its sample rate when the roll
    // starts.
    processor->prepareToPlay (48000.0, 512);
    tick();

    auto& button = panel().previewButton;
    click (button);
    EXPECT_TRUE (button.getToggleState());
    // Each click adds one to previewRequest; the stop test sees 2 after a second click.
    EXPECT_EQ (processor->previewRequest.load(), 1);

    juce::MidiBuffer none;
    // The request is acted on only inside processBlock, so playing turns true only after this
    // first block.
    runBlock (*processor, none);
    ASSERT_TRUE (processor->playing.load());
    tick();
    EXPECT_TRUE (button.getToggleState());

    // One bar at 124 BPM is under 2 s: 200 blocks of 512 samples at 48 kHz are enough.
    int blocks = 0;
    // The cap of 400 blocks is about 4.27 s at 512 / 48000, twice the estimate, so a roll that
    // never ends fails the assertion below instead of looping forever.
    while (processor->playing.load() && blocks < 400)
    {
        runBlock (*processor, none);
        ++blocks;
        // Ticks only while still playing; the tick that follows the end of the roll is checked
        // separately below.
        if (processor->playing.load())
        {
            tick();
            ASSERT_TRUE (button.getToggleState()) << "block " << blocks;
        }
    }
    ASSERT_FALSE (processor->playing.load());
    tick();
    EXPECT_FALSE (button.getToggleState());
}

// The second click turns the button off and sends another request, and the next block stops the
// roll.
TEST_F (EditorFixture, PreviewButtonStopsTheRollWhenClickedAgain)
{
    processor->prepareToPlay (48000.0, 512);
    juce::MidiBuffer none;
    click (panel().previewButton);
    runBlock (*processor, none);
    ASSERT_TRUE (processor->playing.load());
    click (panel().previewButton);
    EXPECT_EQ (processor->previewRequest.load(), 2);
    runBlock (*processor, none);
    EXPECT_FALSE (processor->playing.load());
}

// A roll started by a MIDI note, not by the button, must leave the button up at every tick until
// the roll ends.
TEST_F (EditorFixture, MidiNeverSwitchesThePreviewButtonOn)
{
    set ("length", 0.0f);
    processor->prepareToPlay (48000.0, 512);
    tick();
    juce::MidiBuffer midi;
    // A note-on at sample 0 (channel 1, key 60, velocity 100) starts the roll within the first
    // block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock (*processor, midi);
    ASSERT_TRUE (processor->playing.load());
    juce::MidiBuffer none;
    for (int i = 0; i < 400 && processor->playing.load(); ++i)
    {
        tick();
        EXPECT_FALSE (panel().previewButton.getToggleState());
        runBlock (*processor, none);
    }
    tick();
    EXPECT_FALSE (panel().previewButton.getToggleState());
}

// shownBpm is 0 until the first tick, which reads the default tempo of 124. A change of 0.04 is
// ignored and one of 0.06 is shown, so the threshold lies between them.
TEST_F (EditorFixture, HeaderFollowsTempoChangesAboveAFiftiethOfABeat)
{
    EXPECT_EQ (panel().shownBpm, 0.0f);
    tick();
    EXPECT_EQ (panel().shownBpm, 124.0f);

    processor->hostTempo.store (124.04f);
    tick();
    EXPECT_EQ (panel().shownBpm, 124.0f);

    processor->hostTempo.store (124.06f);
    tick();
    EXPECT_EQ (panel().shownBpm, 124.06f);
}

// showStatus sets statusTicks to 120 and each tick takes one off: after 119 ticks it is 1, and
// after the 120th it is 0.
TEST_F (EditorFixture, StatusMessageLives120TicksAndRestarts)
{
    // The first tick is done before counting, so any first-tick setup cannot disturb the count.
    tick();
    panel().showStatus ("Loaded kick.wav");
    EXPECT_EQ (panel().status, "Loaded kick.wav");
    for (int i = 0; i < 119; ++i)
        tick();
    EXPECT_EQ (panel().statusTicks, 1);
    tick();
    EXPECT_EQ (panel().statusTicks, 0);

    panel().showStatus ("first");
    for (int i = 0; i < 60; ++i)
        tick();
    // A new message restarts the count at 120 instead of adding to the 60 left, so 119 more ticks
    // leave 1.
    panel().showStatus ("second");
    for (int i = 0; i < 119; ++i)
        tick();
    EXPECT_EQ (panel().statusTicks, 1);
    EXPECT_EQ (panel().status, "second");
    tick();
    EXPECT_EQ (panel().statusTicks, 0);
}

// The timer callback copies processor state into the views. While not playing, the timeline cursor
// is -1.
TEST_F (EditorFixture, TickFeedsTheViews)
{
    tick();
    EXPECT_EQ (panel().timeline.lastKey.size(), 23u);
    EXPECT_EQ (panel().timeline.cursor, -1.0f);
    EXPECT_EQ (panel().lfoScope.shownShape, 0);

    processor->playing.store (true);
    processor->playPosition.store (3.5f);
    processor->lfoValue.store (0.5f);
    set ("lfoShape", 4.0f);
    set ("rateEnd", 8.0f);
    tick();
    EXPECT_EQ (panel().timeline.cursor, 3.5f);
    // The timeline keeps its own copy of the settings, refreshed from the parameters on each tick.
    EXPECT_EQ (panel().timeline.settings.roll.rateEnd, 8);
    EXPECT_EQ (panel().lfoScope.shownValue, 0.5f);
    EXPECT_EQ (panel().lfoScope.shownShape, 4);

    // Moves under 0.01 are not worth a repaint.
    processor->lfoValue.store (0.505f);
    tick();
    EXPECT_EQ (panel().lfoScope.shownValue, 0.5f);
}

// Item ids are 1-based. The first tick selects by the processor's presetName, and "Noise Rise 1"
// is the 12th and last item.
TEST_F (EditorFixture, PresetBoxListsFactoryPresetsAndShowsTheCurrentName)
{
    auto& box = panel().presetBox;
    EXPECT_EQ (box.getNumItems(), 12);
    EXPECT_EQ (box.getText(), "Snare Rise 1");
    EXPECT_EQ (box.getSelectedId(), 1);
    processor->presetName = "Noise Rise 1";
    tick();
    EXPECT_EQ (box.getSelectedId(), 12);
}

TEST_F (EditorFixture, TimelineClickAsksForOneHit)
{
    EXPECT_EQ (processor->auditionRequest.load(), 0.0f);
    auto& t = panel().timeline;
    // A synthetic single click at (10, 10) with zero pressure, orientation, rotation and tilt; the
    // timeline is both the event component and the originator.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> (10, 10),
                              juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &t, &t, juce::Time::getCurrentTime(), juce::Point<float> (10, 10), juce::Time::getCurrentTime(), 1, false);
    // mouseDown is called directly, so no window or message loop is needed for the request to
    // reach the processor.
    t.mouseDown (e);
    EXPECT_FLOAT_EQ (processor->auditionRequest.load(), 0.9f);
}

TEST_F (EditorFixture, ThePlugInOpensThisEditor)
{
    // Through the plug-in's own entry point, as a host creates the instrument.
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
    // Declared after plugin, so the editor is destroyed first, as JUCE requires of an editor and
    // its processor.
    std::unique_ptr<juce::AudioProcessorEditor> opened (plugin->createEditor());
    EXPECT_NE (dynamic_cast<RudikoEditor*> (opened.get()), nullptr);
}

// Each control holds exactly one child, its slider, combo or button. For example, a 57-wide knob
// in a 79-wide cell is centred at (79 - 57) / 2 = 11, and in a 72-wide cell at 7.5, truncated to
// 7.
TEST_F (EditorFixture, ControlsLayOutInsideTheirCells)
{
    struct Case
    {
        const char* id;
        juce::Rectangle<int> inner; // slider, combo or button, in the control's own coordinates
    };
    const Case cases[] = {
        { "swing", { 11, 16, 57, 57 } },   // 79 x 91 knob
        { "body", { 7, 16, 57, 57 } },     // 72 x 91 knob
        { "volume", { 18, 16, 53, 53 } },  // 90 x 87 knob
        { "length", { 2, 36, 75, 26 } },   // 79 x 91 choice
        { "trigger", { 2, 13, 106, 26 } }, // 110 x 44 choice: raised 4 above the centre
        { "pingPong", { 3, 36, 73, 26 } }, // 79 x 91 toggle with caption
        { "latch", { 3, 1, 52, 26 } },     // 58 x 28 toggle without caption
    };
    for (const auto& c : cases)
    {
        auto* control = panel().controlsById.at (c.id);
        ASSERT_EQ (control->getNumChildComponents(), 1) << c.id;
        EXPECT_EQ (control->getChildComponent (0)->getBounds(), c.inner) << c.id;
    }
}

TEST_F (EditorFixture, KnobsResetToTheirDefaultOnDoubleClick)
{
    auto* knob = dynamic_cast<Knob*> (panel().controlsById.at ("filterEnd"));
    ASSERT_NE (knob, nullptr);
    EXPECT_TRUE (knob->slider.isDoubleClickReturnEnabled());
    // Double-click returns to the parameter's default in its own units, here 1400 for filterEnd.
    EXPECT_NEAR (knob->slider.getDoubleClickReturnValue(), 1400.0, 1e-3);
    EXPECT_EQ (knob->slider.getTooltip(),
               processor->parameters.getParameter ("filterEnd")->getName (64) + " (double-click to reset)");
    // JUCE measures rotary angles clockwise from twelve o'clock. The sweep runs from 1.25π to
    // 2.75π, which is 1.5π, leaving a gap of a quarter turn at the bottom.
    EXPECT_EQ (knob->slider.getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_EQ (knob->slider.getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);

    auto* latch = dynamic_cast<Toggle*> (panel().controlsById.at ("latch"));
    EXPECT_EQ (latch->button.getTooltip(), "Latch: a note plays the whole build-up, even after it is released");
}
