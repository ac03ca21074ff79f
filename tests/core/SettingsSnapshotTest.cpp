/*
 * Tests readSettings, which turns the parameter tree into a plain rk::Settings snapshot. It checks
 * a fresh processor against a default-built Settings field by field. It also checks how bool and
 * choice parameters round in-between host values, and that continuous values arrive in their plain
 * units. setPlain sets parameters in plain units, and sameBytes compares raw bytes, used only
 * between a snapshot and its own copy.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void setPlain (RudikoProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

bool sameBytes (const rk::Settings& a, const rk::Settings& b)
{
    // Compares every byte of the object, padding included, so it is used only between a snapshot
    // and a copy of it.
    return std::memcmp (&a, &b, sizeof (rk::Settings)) == 0;
}
} // namespace

TEST (SettingsSnapshot, FreshInstanceEqualsDefaults)
{
    RudikoProcessor processor;
    const rk::Settings fresh = processor.readSettings();
    const rk::Settings defaults;

    // field by field; padding bytes may differ, so compare through a copy of each member
    auto expectEqual = [] (auto a, auto b, const char* what)
    {
        EXPECT_EQ (a, b) << what;
    };
// Passes each member by value together with its name as text, so a failure says which field
// differs.
#define RK_FIELD(f) expectEqual (fresh.f, defaults.f, #f)
    RK_FIELD (roll.length);
    RK_FIELD (roll.rateStart);
    RK_FIELD (roll.rateEnd);
    RK_FIELD (roll.smooth);
    RK_FIELD (roll.rateCurve);
    RK_FIELD (roll.swing);
    RK_FIELD (roll.humanize);
    RK_FIELD (roll.gap);
    RK_FIELD (roll.velStart);
    RK_FIELD (roll.velEnd);
    RK_FIELD (roll.velCurve);
    RK_FIELD (roll.accent);
    RK_FIELD (roll.pitchRise);
    RK_FIELD (roll.pitchCurve);
    RK_FIELD (roll.tighten);
    RK_FIELD (roll.spread);
    RK_FIELD (loop);
    RK_FIELD (latch);
    RK_FIELD (keyTrack);
    RK_FIELD (model);
    RK_FIELD (tune);
    RK_FIELD (body);
    RK_FIELD (snap);
    RK_FIELD (decay);
    RK_FIELD (color);
    RK_FIELD (synthLevel);
    RK_FIELD (sampleLevel);
    RK_FIELD (filterType);
    RK_FIELD (filterStart);
    RK_FIELD (filterEnd);
    RK_FIELD (filterRes);
    RK_FIELD (filterCurve);
    RK_FIELD (drive);
    RK_FIELD (crush);
    RK_FIELD (delayTime);
    RK_FIELD (delayFeedback);
    RK_FIELD (delayMix);
    RK_FIELD (pingPong);
    RK_FIELD (reverbSize);
    RK_FIELD (reverbDamp);
    RK_FIELD (reverbMix);
    RK_FIELD (fxRise);
    RK_FIELD (width);
    RK_FIELD (lfoShape);
    RK_FIELD (lfoSync);
    RK_FIELD (lfoRate);
    RK_FIELD (lfoHz);
    RK_FIELD (lfoRise);
    RK_FIELD (lfoDest1);
    RK_FIELD (lfoDest2);
    RK_FIELD (lfoDepth1);
    RK_FIELD (lfoDepth2);
    RK_FIELD (volume);
#undef RK_FIELD
}

TEST (SettingsSnapshot, ChoicesAndBoolsFollowTheirRules)
{
    RudikoProcessor processor;
    // A rateMode of 1 sets roll.smooth, and a trigger of 1 sets loop.
    setPlain (processor, "rateMode", 1);
    setPlain (processor, "trigger", 1);
    auto s = processor.readSettings();
    EXPECT_TRUE (s.roll.smooth);
    EXPECT_TRUE (s.loop);

    setPlain (processor, "rateMode", 0);
    setPlain (processor, "trigger", 0);
    s = processor.readSettings();
    EXPECT_FALSE (s.roll.smooth);
    EXPECT_FALSE (s.loop);

    // bools compare the tree's plain value with 0.5; a host's 0.5 snaps to 1 there, 0.49 to 0
    auto* latch = processor.parameters.getParameter ("latch");
    latch->setValueNotifyingHost (0.5f);
    EXPECT_EQ (*processor.parameters.getRawParameterValue ("latch"), 1.0f);
    EXPECT_TRUE (processor.readSettings().latch);
    // 0.49 is below the midpoint, so latch reads false. 0.51 reads true.
    latch->setValueNotifyingHost (0.49f);
    EXPECT_FALSE (processor.readSettings().latch);
    latch->setValueNotifyingHost (0.51f);
    EXPECT_TRUE (processor.readSettings().latch);

    // a host value between two choices snaps to the nearer index
    auto* model = processor.parameters.getParameter ("model");
    model->setValue (0.49f); // 2.45 of 0..5
    EXPECT_EQ (processor.readSettings().model, 2);
    // 0.51 is 2.55 of 0..5, which is nearer index 3.
    model->setValue (0.51f);
    EXPECT_EQ (processor.readSettings().model, 3);
}

TEST (SettingsSnapshot, CarriesPlainValuesUnconverted)
{
    RudikoProcessor processor;
    // The values come back in the units they were set in. filterEnd gets a 0.01 tolerance because
    // it passes through the normalised conversion.
    setPlain (processor, "synthLevel", -60.0f);
    setPlain (processor, "filterEnd", 2500.0f);
    setPlain (processor, "length", 4);
    setPlain (processor, "lfoDest2", 7);
    setPlain (processor, "keyTrack", 1);
    const auto s = processor.readSettings();
    EXPECT_FLOAT_EQ (s.synthLevel, -60.0f);
    EXPECT_NEAR (s.filterEnd, 2500.0f, 0.01f);
    EXPECT_EQ (s.roll.length, 4);
    EXPECT_EQ (s.lfoDest2, 7);
    EXPECT_TRUE (s.keyTrack);

    // A copied snapshot must match the original byte for byte.
    rk::Settings copy = s;
    EXPECT_TRUE (sameBytes (copy, s));
}
