/*
 * Checks the parameters the host sees against a hand-written table, entry by entry and in order:
 * id, name, type, range, skew, default and choice labels, along with ParamId's list and lookup. A
 * second group checks how the parameters and the ParameterText formatters turn values into text,
 * including rounding at the edges. That group runs as a parameterised suite, fed with a function,
 * a value and the expected text.
 */
#include "ParameterIds.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter. For choice and bool rows, minimum and maximum are index bounds and
// defaultValue is an index; for float rows, all three are in plain units.
struct Expected
{
    const char* id;
    const char* name;
    char kind; // f float, c choice, b bool
    // A skew of 1 is linear. Values below 1, such as 0.25 on the filter frequencies, give more of
    // the normalised range to low values; values above 1 give it to high ones.
    float minimum, maximum, skew, defaultValue;
    const char* choices; // '|' separated
};

// Each list is shared by two rows, so both parameters must keep the same labels.
const char* rates = "1/2|1/4|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64";
const char* targets = "OFF|FILTER|VOLUME|PAN|PITCH|REVERB|DELAY|DRIVE";

// Row order is host order and also the order of ParamId::all. Adding a parameter means adding a
// row at its place here, and updating the count of 53 in this test and in the state tests.
const Expected table[]{
    { "trigger", "Trigger", 'c', 0, 1, 1, 0, "MIDI NOTE|LOOP" },
    { "latch", "Latch", 'b', 0, 1, 1, 0, "" },
    { "keyTrack", "Key Track", 'b', 0, 1, 1, 0, "" },
    { "length", "Length", 'c', 0, 4, 1, 2, "1 BAR|2 BARS|4 BARS|8 BARS|16 BARS" },
    { "rateStart", "Start Rate", 'c', 0, 8, 1, 1, rates },
    { "rateEnd", "End Rate", 'c', 0, 8, 1, 6, rates },
    { "rateMode", "Rate Mode", 'c', 0, 1, 1, 0, "STEPS|SMOOTH" },
    { "rateCurve", "Rate Curve", 'f', 0, 1, 1, 0.55f, "" },
    { "swing", "Swing", 'f', 0, 1, 1, 0, "" },
    { "humanize", "Humanize", 'f', 0, 1, 1, 0.1f, "" },
    { "gap", "Drop Gap", 'c', 0, 4, 1, 0, "OFF|1/8|1/4|1/2|1 BAR" },
    { "velStart", "Velocity Start", 'f', 0, 1, 1, 0.35f, "" },
    { "velEnd", "Velocity End", 'f', 0, 1, 1, 1, "" },
    { "velCurve", "Velocity Curve", 'f', 0, 1, 1, 0.6f, "" },
    { "accent", "Accent", 'f', 0, 1, 1, 0.3f, "" },
    { "pitchRise", "Pitch Rise", 'f', 0, 24, 1, 5, "" },
    { "pitchCurve", "Pitch Curve", 'f', 0, 1, 1, 0.7f, "" },
    { "tighten", "Tighten", 'f', 0, 1, 1, 0.5f, "" },
    { "spread", "Spread", 'f', 0, 1, 1, 0.25f, "" },
    { "model", "Snare Model", 'c', 0, 5, 1, 0, "HOUSE|TIGHT|CLAP|RIM|NOISE|DEEP" },
    { "tune", "Tune", 'f', -12, 12, 1, 0, "" },
    { "body", "Body", 'f', 0, 1, 1, 0.55f, "" },
    { "snap", "Snap", 'f', 0, 1, 1, 0.65f, "" },
    { "decay", "Decay", 'f', 0, 1, 1, 0.45f, "" },
    { "color", "Color", 'f', 0, 1, 1, 0.55f, "" },
    { "synthLevel", "Synth Level", 'f', -60, 6, 2.5f, 0, "" },
    { "sampleLevel", "Sample Level", 'f', -60, 6, 2.5f, -60, "" },
    { "filterType", "Filter Type", 'c', 0, 2, 1, 1, "LOW-PASS|HIGH-PASS|BAND-PASS" },
    { "filterStart", "Filter Start", 'f', 20, 20000, 0.25f, 60, "" },
    { "filterEnd", "Filter End", 'f', 20, 20000, 0.25f, 1400, "" },
    { "filterRes", "Resonance", 'f', 0, 1, 1, 0.25f, "" },
    { "filterCurve", "Filter Curve", 'f', 0, 1, 1, 0.65f, "" },
    { "drive", "Drive", 'f', 0, 1, 1, 0.15f, "" },
    { "crush", "Crush", 'f', 0, 1, 1, 0, "" },
    { "delayTime", "Delay Time", 'c', 0, 6, 1, 4, "1/32|1/16|1/8T|1/8|1/8D|1/4|1/4D" },
    { "delayFeedback", "Delay Feedback", 'f', 0, 0.9f, 1, 0.35f, "" },
    { "delayMix", "Delay Mix", 'f', 0, 1, 1, 0.08f, "" },
    { "pingPong", "Ping-Pong", 'b', 0, 1, 1, 1, "" },
    { "reverbSize", "Reverb Size", 'f', 0, 1, 1, 0.7f, "" },
    { "reverbDamp", "Reverb Damping", 'f', 0, 1, 1, 0.45f, "" },
    { "reverbMix", "Reverb Mix", 'f', 0, 1, 1, 0.16f, "" },
    { "fxRise", "FX Rise", 'f', 0, 1, 1, 0.45f, "" },
    { "width", "Width", 'f', 0, 2, 1, 1, "" },
    { "lfoShape", "LFO Shape", 'c', 0, 5, 1, 0, "SINE|TRIANGLE|SAW UP|SAW DOWN|SQUARE|S&H" },
    { "lfoSync", "LFO Sync", 'b', 0, 1, 1, 1, "" },
    { "lfoRate", "LFO Rate", 'c', 0, 10, 1, 6, "4 BARS|2 BARS|1 BAR|1/2|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32" },
    { "lfoHz", "LFO Hz", 'f', 0.05f, 20, 0.4f, 2, "" },
    { "lfoRise", "LFO Rise", 'f', 0, 1, 1, 0, "" },
    { "lfoDest1", "LFO Target A", 'c', 0, 7, 1, 1, targets },
    { "lfoDepth1", "LFO Depth A", 'f', 0, 1, 1, 0, "" },
    { "lfoDest2", "LFO Target B", 'c', 0, 7, 1, 0, targets },
    { "lfoDepth2", "LFO Depth B", 'f', 0, 1, 1, 0, "" },
    { "volume", "Volume", 'f', -24, 6, 1.6f, -3, "" },
};
} // namespace

TEST (ParameterTable, HostSeesTheTableInOrder)
{
    RudikoProcessor processor;
    const auto& params = processor.getParameters();
    // Both counts are checked first, so indexing the table by host index stays in bounds.
    ASSERT_EQ (params.size(), 53);
    ASSERT_EQ (std::size (table), 53u);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        // The cast reaches the id, range and conversions; a parameter of any other kind fails
        // here.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), e.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        // 100 characters is longer than any name, so the full name is compared.
        EXPECT_EQ (withId->getName (100), e.name);
        EXPECT_STREQ (ParamId::all[static_cast<size_t> (i)], e.id);
        EXPECT_EQ (ParamId::indexOf (e.id), i);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_TRUE (withId->getLabel().isEmpty());

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        // Comparing the current value as well as the default shows that a fresh processor starts
        // at its defaults.
        EXPECT_FLOAT_EQ (withId->convertFrom0to1 (withId->getValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (withId->convertFrom0to1 (withId->getDefaultValue()), e.defaultValue);

        if (e.kind == 'f')
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
            EXPECT_FLOAT_EQ (range.skew, e.skew);
            EXPECT_EQ (range.interval, 0.0f);
            // skew as a plain power on the proportion
            const float mid = e.minimum + 0.3f * (e.maximum - e.minimum);
            // For example, synthLevel has skew 2.5, so 30% of its plain range maps to 0.3^2.5 ≈
            // 0.049 of the normalised range.
            EXPECT_NEAR (range.convertTo0to1 (mid), std::pow (0.3f, e.skew), 1e-5);
        }
        else if (e.kind == 'c')
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (withId);
            ASSERT_NE (choice, nullptr);
            // Joining the labels checks their count, order and spelling in one comparison.
            EXPECT_EQ (choice->choices.joinIntoString ("|"), e.choices);
        }
        else
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
        }
    }
}

TEST (ParameterTable, ShortenedTextRequestsGetTheWholeText)
{
    RudikoProcessor processor;
    auto* filterEnd = processor.parameters.getParameter ("filterEnd");
    // Even with a limit of 4 or 2 characters, the whole text comes back, such as "1.40 kHz". The
    // -60 dB floor reads "-inf".
    EXPECT_EQ (filterEnd->getText (filterEnd->getValue(), 4), "1.40 kHz");
    auto* sampleLevel = processor.parameters.getParameter ("sampleLevel");
    EXPECT_EQ (sampleLevel->getText (sampleLevel->getValue(), 2), "-inf");
    auto* model = processor.parameters.getParameter ("model");
    EXPECT_EQ (model->getText (model->getValue(), 100), "HOUSE");
}

TEST (ParameterTable, EveryFloatUsesItsTextFunction)
{
    RudikoProcessor processor;
    // Curves read as the distance from 0.5 in steps of 1/200, so 0.55 gives LATE 10 and 0.6 gives
    // LATE 20. Swing 0 maps to 50%.
    const std::pair<const char*, const char*> defaults[]{
        { "rateCurve", "LATE 10" },
        { "swing", "50%" },
        { "humanize", "10%" },
        { "pitchRise", "+5.0 st" },
        { "tune", "0.0 st" },
        { "synthLevel", "0.0 dB" },
        { "filterStart", "60 Hz" },
        { "width", "100%" },
        { "lfoHz", "2.00 Hz" },
        { "volume", "-3.0 dB" },
        { "delayFeedback", "35%" },
        { "velCurve", "LATE 20" },
    };
    for (const auto& [id, text] : defaults)
    {
        auto* p = processor.parameters.getParameter (id);
        // A limit of 0 still returns the full text.
        EXPECT_EQ (p->getText (p->getValue(), 0), text) << id;
    }
}

// One formatter call: the function, its input and the exact text expected.
struct TextCase
{
    juce::String (*function) (float);
    float value;
    const char* text;
};

// The empty fixture that TEST_P needs in order to carry TextCase parameters.
class ParameterTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ParameterTextTest, Formats)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.function (c.value), c.text) << "value " << c.value;
}

using namespace ParameterText;
// Edges probed: halves round to even, so 12.5% shows 12 and 13.5% shows 14. Swing is 50 + 25 ×
// value. Curve 0.502 is still LINEAR. Semitones show a plus sign for 0.2 and 5 but none for 0.
// -59.9 dB still reads -inf while -59.8 gets a number. Hz switches to kHz with two decimals from
// 1000, yet 999.6 rounds to "1000 Hz". Width 0.004 reads MONO and 0.01 reads 1%.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    ParameterTextTest,
    ::testing::Values (
        TextCase{ formatPercent, 0.35f, "35%" }, TextCase{ formatPercent, 1.0f, "100%" }, TextCase{ formatPercent, 0.0f, "0%" },
        TextCase{ formatPercent, 0.125f, "12%" }, // 12.5 rounds to even
        TextCase{ formatPercent, 0.135f, "14%" },
        TextCase{ formatSwing, 0.0f, "50%" }, TextCase{ formatSwing, 0.2f, "55%" }, TextCase{ formatSwing, 1.0f, "75%" },
        TextCase{ formatSwing, 0.02f, "50%" }, // 50.5 rounds to even
        TextCase{ formatCurve, 0.5f, "LINEAR" }, TextCase{ formatCurve, 0.55f, "LATE 10" }, TextCase{ formatCurve, 0.25f, "EARLY 50" },
        TextCase{ formatCurve, 1.0f, "LATE 100" }, TextCase{ formatCurve, 0.0f, "EARLY 100" }, TextCase{ formatCurve, 0.502f, "LINEAR" },
        TextCase{ formatSemis, 5.0f, "+5.0 st" }, TextCase{ formatSemis, 0.0f, "0.0 st" }, TextCase{ formatSemis, 0.04f, "0.0 st" },
        TextCase{ formatSemis, -12.0f, "-12.0 st" }, TextCase{ formatSemis, 0.2f, "+0.2 st" }, TextCase{ formatSemis, 0.05f, "0.1 st" },
        TextCase{ formatDb, -60.0f, "-inf" }, TextCase{ formatDb, -3.0f, "-3.0 dB" }, TextCase{ formatDb, 6.0f, "6.0 dB" },
        TextCase{ formatDb, -59.9f, "-inf" }, TextCase{ formatDb, -59.8f, "-59.8 dB" },
        TextCase{ formatHz, 60.0f, "60 Hz" }, TextCase{ formatHz, 999.0f, "999 Hz" }, TextCase{ formatHz, 999.6f, "1000 Hz" },
        TextCase{ formatHz, 1000.0f, "1.00 kHz" }, TextCase{ formatHz, 1400.0f, "1.40 kHz" }, TextCase{ formatHz, 20000.0f, "20.00 kHz" },
        TextCase{ formatHz, 20.5f, "20 Hz" },
        TextCase{ formatWidth, 0.0f, "MONO" }, TextCase{ formatWidth, 0.004f, "MONO" }, TextCase{ formatWidth, 0.01f, "1%" },
        TextCase{ formatWidth, 1.0f, "100%" }, TextCase{ formatWidth, 2.0f, "200%" },
        TextCase{ formatLfoHz, 2.0f, "2.00 Hz" }, TextCase{ formatLfoHz, 0.05f, "0.05 Hz" }, TextCase{ formatLfoHz, 20.0f, "20.00 Hz" }));
