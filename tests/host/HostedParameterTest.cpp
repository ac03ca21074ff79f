/*
 * Inspects the parameters as a host sees them through the VST3 wrapper and compares the first 53
 * with a table giving, per index, the hashed string ID, name, step count and the texts at the
 * default and both ends. Further cases check where choice defaults sit, how chosen plain values
 * read once converted with normalise, that among whatever follows index 52 only the bypass is
 * automatable, and that no two parameter IDs repeat. Each test gets a fresh instance from the
 * fixture, so values set in one never reach another.
 */
#include "HostedRudiko.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// Equals the number of table rows and of leading parameters the tests walk; std::array rejects a
// table with more rows than this.
constexpr int ourCount = 53;
// Zero cannot be confused with a real count, since a discrete parameter here has at least two
// steps.
constexpr int continuous = 0; // a float parameter: the host sees no steps

// What a host must see at each index: the string ID, the display name, the number of steps
// (choices: their item count, bools 2), and the texts at the default and at both ends.
struct Expected
{
    const char* id;
    const char* name;
    int steps;
    const char* defaultText;
    const char* minText;
    const char* maxText;
};

// Row i describes parameter index i, so reordering rows or parameters fails the first test. For
// example "length" has 5 choices, defaults to "4 BARS", and reads "1 BAR" at 0 and "16 BARS" at 1.
constexpr std::array<Expected, ourCount> table{ {
    { "trigger", "Trigger", 2, "MIDI NOTE", "MIDI NOTE", "LOOP" },
    { "latch", "Latch", 2, "Off", "Off", "On" },
    { "keyTrack", "Key Track", 2, "Off", "Off", "On" },
    { "length", "Length", 5, "4 BARS", "1 BAR", "16 BARS" },
    { "rateStart", "Start Rate", 9, "1/4", "1/2", "1/64" },
    { "rateEnd", "End Rate", 9, "1/32", "1/2", "1/64" },
    { "rateMode", "Rate Mode", 2, "STEPS", "STEPS", "SMOOTH" },
    { "rateCurve", "Rate Curve", continuous, "LATE 10", "EARLY 100", "LATE 100" },
    { "swing", "Swing", continuous, "50%", "50%", "75%" },
    { "humanize", "Humanize", continuous, "10%", "0%", "100%" },
    { "gap", "Drop Gap", 5, "OFF", "OFF", "1 BAR" },
    { "velStart", "Velocity Start", continuous, "35%", "0%", "100%" },
    { "velEnd", "Velocity End", continuous, "100%", "0%", "100%" },
    { "velCurve", "Velocity Curve", continuous, "LATE 20", "EARLY 100", "LATE 100" },
    { "accent", "Accent", continuous, "30%", "0%", "100%" },
    { "pitchRise", "Pitch Rise", continuous, "+5.0 st", "0.0 st", "+24.0 st" },
    { "pitchCurve", "Pitch Curve", continuous, "LATE 40", "EARLY 100", "LATE 100" },
    { "tighten", "Tighten", continuous, "50%", "0%", "100%" },
    { "spread", "Spread", continuous, "25%", "0%", "100%" },
    { "model", "Snare Model", 6, "HOUSE", "HOUSE", "DEEP" },
    { "tune", "Tune", continuous, "0.0 st", "-12.0 st", "+12.0 st" },
    { "body", "Body", continuous, "55%", "0%", "100%" },
    { "snap", "Snap", continuous, "65%", "0%", "100%" },
    { "decay", "Decay", continuous, "45%", "0%", "100%" },
    { "color", "Color", continuous, "55%", "0%", "100%" },
    { "synthLevel", "Synth Level", continuous, "0.0 dB", "-inf", "6.0 dB" },
    { "sampleLevel", "Sample Level", continuous, "-inf", "-inf", "6.0 dB" },
    { "filterType", "Filter Type", 3, "HIGH-PASS", "LOW-PASS", "BAND-PASS" },
    { "filterStart", "Filter Start", continuous, "60 Hz", "20 Hz", "20.00 kHz" },
    { "filterEnd", "Filter End", continuous, "1.40 kHz", "20 Hz", "20.00 kHz" },
    { "filterRes", "Resonance", continuous, "25%", "0%", "100%" },
    { "filterCurve", "Filter Curve", continuous, "LATE 30", "EARLY 100", "LATE 100" },
    { "drive", "Drive", continuous, "15%", "0%", "100%" },
    { "crush", "Crush", continuous, "0%", "0%", "100%" },
    { "delayTime", "Delay Time", 7, "1/8D", "1/32", "1/4D" },
    { "delayFeedback", "Delay Feedback", continuous, "35%", "0%", "90%" },
    { "delayMix", "Delay Mix", continuous, "8%", "0%", "100%" },
    { "pingPong", "Ping-Pong", 2, "On", "Off", "On" },
    { "reverbSize", "Reverb Size", continuous, "70%", "0%", "100%" },
    { "reverbDamp", "Reverb Damping", continuous, "45%", "0%", "100%" },
    { "reverbMix", "Reverb Mix", continuous, "16%", "0%", "100%" },
    { "fxRise", "FX Rise", continuous, "45%", "0%", "100%" },
    { "width", "Width", continuous, "100%", "MONO", "200%" },
    { "lfoShape", "LFO Shape", 6, "SINE", "SINE", "S&H" },
    { "lfoSync", "LFO Sync", 2, "On", "Off", "On" },
    { "lfoRate", "LFO Rate", 11, "1/8", "4 BARS", "1/32" },
    { "lfoHz", "LFO Hz", continuous, "2.00 Hz", "0.05 Hz", "20.00 Hz" },
    { "lfoRise", "LFO Rise", continuous, "0%", "0%", "100%" },
    { "lfoDest1", "LFO Target A", 8, "FILTER", "OFF", "DRIVE" },
    { "lfoDepth1", "LFO Depth A", continuous, "0%", "0%", "100%" },
    { "lfoDest2", "LFO Target B", 8, "OFF", "OFF", "DRIVE" },
    { "lfoDepth2", "LFO Depth B", continuous, "0%", "0%", "100%" },
    { "volume", "Volume", continuous, "-3.0 dB", "-24.0 dB", "6.0 dB" },
} };

class HostedParameters : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = hosted::create();
        ASSERT_NE (plugin, nullptr);
    }

    // Returns a reference, so the index must be within the parameter list.
    juce::AudioProcessorParameter& at (int index) { return *plugin->getParameters()[index]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostedParameters, OursComeFirstInTableOrderWithTheirIdsNamesAndSteps)
{
    // Strictly greater, because at least the bypass is expected after ours.
    ASSERT_GT (plugin->getParameters().size(), ourCount);
    for (int i = 0; i < ourCount; ++i)
    {
        const auto& row = table[static_cast<size_t> (i)];
        SCOPED_TRACE (juce::String (i) + " " + row.id);
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&at (i));
        ASSERT_NE (withId, nullptr);
        // The host only knows the numeric ID, so the string ID is hashed the same way before
        // comparing.
        EXPECT_EQ (withId->getParameterID(), hosted::vstParameterId (row.id));
        EXPECT_EQ (at (i).getName (1024), row.name);
        // Units live in the value texts, such as "dB" or "Hz", so no label is expected.
        EXPECT_EQ (at (i).getLabel(), "");
        EXPECT_TRUE (at (i).isAutomatable());
        if (row.steps == continuous)
        {
            EXPECT_FALSE (at (i).isDiscrete());
            // A continuous parameter reports the framework's default step count rather than zero.
            EXPECT_EQ (at (i).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        }
        else
        {
            EXPECT_TRUE (at (i).isDiscrete());
            EXPECT_EQ (at (i).getNumSteps(), row.steps);
        }
    }
}

TEST_F (HostedParameters, DefaultsAndRangeEndsReadAsTheirTexts)
{
    for (int i = 0; i < ourCount; ++i)
    {
        const auto& row = table[static_cast<size_t> (i)];
        SCOPED_TRACE (row.id);
        auto& parameter = at (i);
        EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 1024), row.defaultText);
        // A fresh instance stands at its defaults.
        EXPECT_EQ (parameter.getText (parameter.getValue(), 1024), row.defaultText);
        EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue());
        // Normalised 0 and 1 are the range ends regardless of skew, so these texts need no
        // conversion.
        EXPECT_EQ (parameter.getText (0.0f, 1024), row.minText);
        EXPECT_EQ (parameter.getText (1.0f, 1024), row.maxText);
    }
}

TEST_F (HostedParameters, ChoiceDefaultsSitAtTheirItemIndex)
{
    struct Case
    {
        const char* id;
        int index;
        int items;
    };
    // The default's normalised value is index / (items - 1): "length" at item 2 of 5 gives 2 / 4 =
    // 0.5, and "rateEnd" at item 6 of 9 gives 6 / 8 = 0.75.
    const Case cases[] = { { "trigger", 0, 2 }, { "length", 2, 5 }, { "rateStart", 1, 9 }, { "rateEnd", 6, 9 }, { "model", 0, 6 }, { "filterType", 1, 3 }, { "delayTime", 4, 7 }, { "lfoRate", 6, 11 }, { "lfoDest1", 1, 8 }, { "lfoDest2", 0, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = hosted::find (*plugin, c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getDefaultValue(), static_cast<float> (c.index) / static_cast<float> (c.items - 1), 1e-6);
    }
}

TEST_F (HostedParameters, ValueTextsFollowTheirRules)
{
    struct Case
    {
        const char* id;
        // A plain value together with the range and skew that normalise needs to turn it into what
        // the host sets.
        float plain, min, max, skew;
        const char* text;
    };
    // Each plain value is converted with its own range; "filterEnd" at 5500 Hz gives ((5500 - 20)
    // / 19980)^0.25, about 0.724. The "width" pair places the edge between "MONO" and "1%" between
    // 0.004 and 0.01 of a 0 to 2 range.
    const Case cases[] = {
        { "width", 0.004f, 0.0f, 2.0f, 1.0f, "MONO" },
        { "width", 0.01f, 0.0f, 2.0f, 1.0f, "1%" },
        { "swing", 0.2f, 0.0f, 1.0f, 1.0f, "55%" },
        { "rateCurve", 0.25f, 0.0f, 1.0f, 1.0f, "EARLY 50" },
        { "rateCurve", 0.5f, 0.0f, 1.0f, 1.0f, "LINEAR" },
        { "pitchRise", 0.04f, 0.0f, 24.0f, 1.0f, "0.0 st" },
        { "tune", 0.2f, -12.0f, 12.0f, 1.0f, "+0.2 st" },
        { "tune", -3.5f, -12.0f, 12.0f, 1.0f, "-3.5 st" },
        { "sampleLevel", -59.8f, -60.0f, 6.0f, 2.5f, "-59.8 dB" },
        { "synthLevel", -12.0f, -60.0f, 6.0f, 2.5f, "-12.0 dB" },
        { "filterStart", 999.0f, 20.0f, 20000.0f, 0.25f, "999 Hz" },
        { "filterEnd", 250.0f, 20.0f, 20000.0f, 0.25f, "250 Hz" },
        { "filterEnd", 5500.0f, 20.0f, 20000.0f, 0.25f, "5.50 kHz" },
        { "lfoHz", 0.5f, 0.05f, 20.0f, 0.4f, "0.50 Hz" },
        { "delayFeedback", 0.45f, 0.0f, 0.9f, 1.0f, "45%" },
        { "volume", 0.0f, -24.0f, 6.0f, 1.6f, "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.plain));
        auto* parameter = hosted::find (*plugin, c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (hosted::normalise (c.plain, c.min, c.max, c.skew), 1024), c.text);
    }
}

TEST_F (HostedParameters, OnlyTheBypassIsAutomatableBesideOurs)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass comes after every parameter in the table, never among them.
    EXPECT_GE (bypass->getParameterIndex(), ourCount);

    const auto& parameters = plugin->getParameters();
    for (int i = ourCount; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (1024));
        // Automatable exactly when it is the bypass, so any other appended parameter must not be
        // automatable.
        EXPECT_EQ (parameters[i]->isAutomatable(), parameters[i] == bypass);
    }
}

TEST_F (HostedParameters, NoTwoParametersShareAnId)
{
    juce::StringArray ids;
    // Parameters without a string ID are left out of the count.
    for (auto* parameter : plugin->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.add (withId->getParameterID());
    const int all = ids.size();
    // A case-sensitive removal; if the array shrinks, at least one ID occurred twice.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), all);
}
} // namespace
