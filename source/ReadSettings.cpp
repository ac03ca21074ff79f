/*
 * Turns the processor's current parameter values into one rk::Settings snapshot. readSettings
 * reads each parameter through PlainValue::get, which gives a float whether the parameter is a
 * float, a choice or a bool. Choice and integer fields are rounded with indexOf, and switches
 * become true above 0.5 with isOn. Some choices are reduced to a flag that is set only for index
 * 1.
 */
#include "PluginProcessor.h"

namespace
{
// Choice parameters hold their index as a plain float; halves go to the even neighbour.
int32_t indexOf (float plain) { return juce::roundToInt (plain); }
// A bool parameter reads as 0 or 1, so this is true exactly when it is on.
bool isOn (float plain) { return plain > 0.5f; }
} // namespace

// Tries the float binding first, then the choice binding as its index, then the bool binding as 0
// or 1; with no binding set it gives 0.
float RudikoProcessor::PlainValue::get() const noexcept
{
    if (asFloat != nullptr)
        return asFloat->get();
    if (asChoice != nullptr)
        return static_cast<float> (asChoice->getIndex());
    return asBool != nullptr && asBool->get() ? 1.0f : 0.0f;
}

rk::Settings RudikoProcessor::readSettings() const
{
    auto value = [this] (const char* id)
    {
        // Looks the parameter up by the position that ParamId::indexOf gives for the id, so each
        // id must have a PlainValue at that position.
        return plainValues[static_cast<size_t> (ParamId::indexOf (id))].get();
    };
    namespace P = ParamId;

    rk::Settings s;
    s.roll.length = indexOf (value (P::length));
    s.roll.rateStart = indexOf (value (P::rateStart));
    s.roll.rateEnd = indexOf (value (P::rateEnd));
    // Only choice index 1 turns smoothing on; every other index leaves it off.
    s.roll.smooth = indexOf (value (P::rateMode)) == 1;
    s.roll.rateCurve = value (P::rateCurve);
    s.roll.swing = value (P::swing);
    s.roll.humanize = value (P::humanize);
    s.roll.gap = indexOf (value (P::gap));
    s.roll.velStart = value (P::velStart);
    s.roll.velEnd = value (P::velEnd);
    s.roll.velCurve = value (P::velCurve);
    s.roll.accent = value (P::accent);
    s.roll.pitchRise = value (P::pitchRise);
    s.roll.pitchCurve = value (P::pitchCurve);
    s.roll.tighten = value (P::tighten);
    s.roll.spread = value (P::spread);

    // Loop mode is on only for trigger choice 1; any other index means no loop.
    s.loop = indexOf (value (P::trigger)) == 1;
    s.latch = isOn (value (P::latch));
    s.keyTrack = isOn (value (P::keyTrack));
    s.model = indexOf (value (P::model));
    s.tune = value (P::tune);
    s.body = value (P::body);
    s.snap = value (P::snap);
    s.decay = value (P::decay);
    s.color = value (P::color);
    s.synthLevel = value (P::synthLevel);
    s.sampleLevel = value (P::sampleLevel);
    s.filterType = indexOf (value (P::filterType));
    s.filterStart = value (P::filterStart);
    s.filterEnd = value (P::filterEnd);
    s.filterRes = value (P::filterRes);
    s.filterCurve = value (P::filterCurve);
    s.drive = value (P::drive);
    s.crush = value (P::crush);
    s.delayTime = indexOf (value (P::delayTime));
    s.delayFeedback = value (P::delayFeedback);
    s.delayMix = value (P::delayMix);
    s.pingPong = isOn (value (P::pingPong));
    s.reverbSize = value (P::reverbSize);
    s.reverbDamp = value (P::reverbDamp);
    s.reverbMix = value (P::reverbMix);
    s.fxRise = value (P::fxRise);
    s.width = value (P::width);
    s.lfoShape = indexOf (value (P::lfoShape));
    s.lfoSync = isOn (value (P::lfoSync));
    s.lfoRate = indexOf (value (P::lfoRate));
    s.lfoHz = value (P::lfoHz);
    s.lfoRise = value (P::lfoRise);
    s.lfoDest1 = indexOf (value (P::lfoDest1));
    s.lfoDest2 = indexOf (value (P::lfoDest2));
    s.lfoDepth1 = value (P::lfoDepth1);
    s.lfoDepth2 = value (P::lfoDepth2);
    s.volume = value (P::volume);
    return s;
}
