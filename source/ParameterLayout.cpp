/*
 * Builds the processor's host-visible parameter layout. Small helpers wrap each parameter type,
 * and createParameterLayout adds the parameters one call at a time, so the order of its calls is
 * the order the host lists them in. Float parameters take their display text from a ParameterText
 * function chosen for each parameter, while choices and toggles keep the framework's own text.
 */
#include "ParameterIds.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using namespace ParameterText;

namespace
{
using TextFunction = juce::String (*) (float);

// Every parameter ID carries version hint 1.
juce::ParameterID idOf (const char* id) { return { id, 1 }; }

// The text function is a plain function pointer captured by value, so the lambda holds nothing
// else and can outlive this call.
void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue, TextFunction text)
{
    // The host's maximum-length argument is ignored: the whole text is always returned.
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float value, int)
                                                                                         {
                                                                                             return text (value);
                                                                                         });
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, defaultValue, attributes));
}

void addPercent (Layout& layout, const char* id, const char* name, float defaultValue)
{
    // Percent parameters span 0..1 and show whole percents, e.g. 0.35 reads "35%".
    addFloat (layout, id, name, { 0.0f, 1.0f }, defaultValue, formatPercent);
}

void addCurve (Layout& layout, const char* id, const char* name, float defaultValue)
{
    // Curve parameters also span 0..1, with 0.5 as the straight line: 0.55 reads "LATE 10" and 0.3
    // "EARLY 40".
    addFloat (layout, id, name, { 0.0f, 1.0f }, defaultValue, formatCurve);
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
{
    // A choice stores its item index, so reordering or inserting items changes which item a saved
    // index selects.
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id), name, items, defaultIndex));
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (id), name, defaultValue));
}

// Interval 0 keeps the range continuous. A skew below 1 gives the low end more travel and one
// above 1 the high end: on 20..20000 Hz with skew 0.25, 60 Hz sits near 21% of the normalised
// range and 1400 Hz near 51%.
juce::NormalisableRange<float> skewed (float minimum, float maximum, float skew) { return { minimum, maximum, 0.0f, skew }; }
} // namespace

Layout RudikoProcessor::createParameterLayout()
{
    namespace P = ParamId;
    // Shared by start and end rate; index 1 is "1/4" and index 6 is "1/32".
    const juce::StringArray rates{ "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };
    // Shared by both LFO targets; index 0 "OFF" disables a target.
    const juce::StringArray targets{ "OFF", "FILTER", "VOLUME", "PAN", "PITCH", "REVERB", "DELAY", "DRIVE" };

    Layout layout;
    addChoice (layout, P::trigger, "Trigger", { "MIDI NOTE", "LOOP" }, 0);
    addBool (layout, P::latch, "Latch", false);
    addBool (layout, P::keyTrack, "Key Track", false);
    // Default index 2 selects "4 BARS".
    addChoice (layout, P::length, "Length", { "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" }, 2);
    addChoice (layout, P::rateStart, "Start Rate", rates, 1);
    addChoice (layout, P::rateEnd, "End Rate", rates, 6);
    addChoice (layout, P::rateMode, "Rate Mode", { "STEPS", "SMOOTH" }, 0);
    addCurve (layout, P::rateCurve, "Rate Curve", 0.55f);
    // Swing reads 50% at 0 and rises to 75% at 1.
    addFloat (layout, P::swing, "Swing", { 0.0f, 1.0f }, 0.0f, formatSwing);
    addPercent (layout, P::humanize, "Humanize", 0.1f);
    addChoice (layout, P::gap, "Drop Gap", { "OFF", "1/8", "1/4", "1/2", "1 BAR" }, 0);
    addPercent (layout, P::velStart, "Velocity Start", 0.35f);
    addPercent (layout, P::velEnd, "Velocity End", 1.0f);
    addCurve (layout, P::velCurve, "Velocity Curve", 0.6f);
    addPercent (layout, P::accent, "Accent", 0.3f);
    // Semitones 0..24; the default shows "+5.0 st".
    addFloat (layout, P::pitchRise, "Pitch Rise", { 0.0f, 24.0f }, 5.0f, formatSemis);
    addCurve (layout, P::pitchCurve, "Pitch Curve", 0.7f);
    addPercent (layout, P::tighten, "Tighten", 0.5f);
    addPercent (layout, P::spread, "Spread", 0.25f);
    addChoice (layout, P::model, "Snare Model", { "HOUSE", "TIGHT", "CLAP", "RIM", "NOISE", "DEEP" }, 0);
    addFloat (layout, P::tune, "Tune", { -12.0f, 12.0f }, 0.0f, formatSemis);
    addPercent (layout, P::body, "Body", 0.55f);
    addPercent (layout, P::snap, "Snap", 0.65f);
    addPercent (layout, P::decay, "Decay", 0.45f);
    addPercent (layout, P::color, "Color", 0.55f);
    // Skew 2.5 gives the top more travel, so 0 dB sits near 79% of the range. The sample level's
    // -60 default shows "-inf".
    addFloat (layout, P::synthLevel, "Synth Level", skewed (-60.0f, 6.0f, 2.5f), 0.0f, formatDb);
    addFloat (layout, P::sampleLevel, "Sample Level", skewed (-60.0f, 6.0f, 2.5f), -60.0f, formatDb);
    // Default index 1 selects "HIGH-PASS".
    addChoice (layout, P::filterType, "Filter Type", { "LOW-PASS", "HIGH-PASS", "BAND-PASS" }, 1);
    addFloat (layout, P::filterStart, "Filter Start", skewed (20.0f, 20000.0f, 0.25f), 60.0f, formatHz);
    // The 1400 Hz default shows "1.40 kHz".
    addFloat (layout, P::filterEnd, "Filter End", skewed (20.0f, 20000.0f, 0.25f), 1400.0f, formatHz);
    addPercent (layout, P::filterRes, "Resonance", 0.25f);
    addCurve (layout, P::filterCurve, "Filter Curve", 0.65f);
    addPercent (layout, P::drive, "Drive", 0.15f);
    addPercent (layout, P::crush, "Crush", 0.0f);
    // Default index 4 selects "1/8D".
    addChoice (layout, P::delayTime, "Delay Time", { "1/32", "1/16", "1/8T", "1/8", "1/8D", "1/4", "1/4D" }, 4);
    // Feedback stops at 0.9, so the top of this range reads "90%".
    addFloat (layout, P::delayFeedback, "Delay Feedback", { 0.0f, 0.9f }, 0.35f, formatPercent);
    addPercent (layout, P::delayMix, "Delay Mix", 0.08f);
    addBool (layout, P::pingPong, "Ping-Pong", true);
    addPercent (layout, P::reverbSize, "Reverb Size", 0.7f);
    addPercent (layout, P::reverbDamp, "Reverb Damping", 0.45f);
    addPercent (layout, P::reverbMix, "Reverb Mix", 0.16f);
    addPercent (layout, P::fxRise, "FX Rise", 0.45f);
    // Width 0..2 reads "MONO" at 0, "100%" at the default and "200%" at the top.
    addFloat (layout, P::width, "Width", { 0.0f, 2.0f }, 1.0f, formatWidth);
    addChoice (layout, P::lfoShape, "LFO Shape", { "SINE", "TRIANGLE", "SAW UP", "SAW DOWN", "SQUARE", "S&H" }, 0);
    addBool (layout, P::lfoSync, "LFO Sync", true);
    // Default index 6 selects "1/8".
    addChoice (layout, P::lfoRate, "LFO Rate", { "4 BARS", "2 BARS", "1 BAR", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32" }, 6);
    // With skew 0.4, the 2 Hz default sits near 39% of the range.
    addFloat (layout, P::lfoHz, "LFO Hz", skewed (0.05f, 20.0f, 0.4f), 2.0f, formatLfoHz);
    addPercent (layout, P::lfoRise, "LFO Rise", 0.0f);
    addChoice (layout, P::lfoDest1, "LFO Target A", targets, 1);
    addPercent (layout, P::lfoDepth1, "LFO Depth A", 0.0f);
    addChoice (layout, P::lfoDest2, "LFO Target B", targets, 0);
    addPercent (layout, P::lfoDepth2, "LFO Depth B", 0.0f);
    // With skew 1.6, the -3 dB default sits near 56% of the range.
    addFloat (layout, P::volume, "Volume", skewed (-24.0f, 6.0f, 1.6f), -3.0f, formatDb);
    return layout;
}
