// The LV2 build from the outside: what the lilv tools list, the parameters its description
// declares, its audio next to the VST3 build's for the same settings, and its state through lilv.

#include "Lv2Host.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace
{
// Runs a command with LV2_PATH set to the build's bundle folder; its standard output, or empty.
juce::String runWithLv2Path (const juce::String& command, int& exitCode)
{
    // The search path goes in single quotes as an environment prefix for this one command, and
    // 2>&1 folds the command's error output into the captured text, so a tool's complaint shows in
    // the assertion message that prints it.
    const juce::String full = "LV2_PATH='" + juce::String (lv2host::searchPath()) + "' " + command + " 2>&1";
    juce::String out;
    // When popen fails, exitCode keeps whatever the caller set (the tests pass -1) and the result
    // is empty, so both checks on it fail.
    if (FILE* pipe = popen (full.toRawUTF8(), "r"))
    {
        char buffer[4096];
        size_t n;
        // Reads 4096-byte chunks until fread returns 0 at the end of the output, appending each
        // chunk as UTF-8.
        while ((n = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            out += juce::String::fromUTF8 (buffer, static_cast<int> (n));
        // pclose returns the child's wait status, not its bare exit code; that status is 0 exactly
        // when the command exited normally with 0, the only value the tests compare against.
        exitCode = pclose (pipe);
    }
    return out;
}

// A parameter ID with a value in the parameter's own units rather than normalised to 0..1, as the
// LV2 host sends it.
struct Setting
{
    const char* id;
    float plain;
};

// The hosted VST3 set to the same plain values, through the processor's own conversion.
void applyToVst3 (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings)
{
    // A separate processor is built only to read its parameter ranges, so convertTo0to1 can map
    // each plain value to the normalised value the hosted VST3 takes. Being in a void helper, a
    // failed ASSERT_NE ends only this function; the calling test carries on with the failure
    // recorded.
    RudikoProcessor reference;
    for (const auto& s : settings)
    {
        auto* parameter = reference.parameters.getParameter (s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        hosted::set (plugin, s.id, parameter->convertTo0to1 (s.plain));
    }
}

// Decodes a state block in JUCE's binary-XML form and returns its text; an empty or unreadable
// block gives an empty string.
juce::String xmlOf (const juce::MemoryBlock& block)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
        return xml->toString();
    return {};
}

// The largest absolute sample difference over channels 0 and 1, across the shorter of the two
// buffers; both buffers must have at least two channels.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// One list of values shared by the audio test and the state test, so both check the same settings.
const std::vector<Setting> shapedRoll{
    { "length", 0.0f },
    { "rateEnd", 8.0f },
    { "model", 2.0f },
    { "filterEnd", 2500.0f },
    { "swing", 0.4f },
    { "humanize", 1.0f },
    { "pingPong", 0.0f },
    { "reverbMix", 0.5f },
    { "lfoDepth1", 0.6f },
    { "keyTrack", 1.0f },
    { "tune", -3.5f },
    { "volume", -6.0f },
};
} // namespace

TEST (Lv2Bundle, LilvToolsListRudikoWithItsPorts)
{
    int code = -1;
    // lv2ls prints one plug-in URI per line, so the bundle's URI must appear as a whole line.
    const auto listed = runWithLv2Path ("lv2ls", code);
    EXPECT_EQ (code, 0) << listed;
    EXPECT_TRUE (juce::StringArray::fromLines (listed.trim()).contains (RUDIKO_LV2_URI)) << listed;

    const auto info = runWithLv2Path (juce::String ("lv2info '") + RUDIKO_LV2_URI + "'", code);
    EXPECT_EQ (code, 0) << info;
    // lv2info pads its labels into a column, so the runs of spaces are part of the expected text.
    for (const char* text : { "Name:              Rudiko", "Class:             Instrument Plugin", "Author:            Bramblework",
                              "Extension Data:    http://lv2plug.in/ns/ext/state#interface", "Required Features: http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_TRUE (info.contains (text)) << text << "\n"
                                           << info;

    // Stereo out, the control sequence in and out (MIDI, parameters, time), and the wrapper's latency,
    // free-wheeling and enable ports: no audio input.
    struct Port
    {
        int index;
        const char* symbol;
        const char* kind;
        const char* direction;
    };
    const Port ports[]{
        { 0, "audio_out_1", "lv2core#AudioPort", "lv2core#OutputPort" },
        { 1, "audio_out_2", "lv2core#AudioPort", "lv2core#OutputPort" },
        { 2, "in", "atom#AtomPort", "lv2core#InputPort" },
        { 3, "out", "atom#AtomPort", "lv2core#OutputPort" },
        { 4, "latency", "lv2core#ControlPort", "lv2core#OutputPort" },
        { 5, "freeWheeling", "lv2core#ControlPort", "lv2core#InputPort" },
        { 6, "enabled", "lv2core#ControlPort", "lv2core#InputPort" },
    };
    for (const auto& p : ports)
    {
        SCOPED_TRACE (p.symbol);
        // Cuts one port's block out of lv2info's output: the text after "Port N:" up to the next
        // blank line. If the heading is absent the section is empty, and all three checks below
        // fail for that port.
        const auto section = info.fromFirstOccurrenceOf ("Port " + juce::String (p.index) + ":", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
        EXPECT_TRUE (section.contains ("Symbol:      " + juce::String (p.symbol))) << section;
        EXPECT_TRUE (section.contains (p.kind)) << section;
        EXPECT_TRUE (section.contains (p.direction)) << section;
    }
    // No eighth port and no audio input by any name: exactly the seven ports listed above.
    EXPECT_FALSE (info.contains ("Port 7:"));
    EXPECT_FALSE (info.contains ("audio_in"));

    // The MIDI input is declared on the control sequence.
    juce::String ttl = juce::File (RUDIKO_LV2_FOLDER).getChildFile ("Rudiko.lv2/dsp.ttl").loadFileAsString();
    // Read as plain text from dsp.ttl in the build folder, not through lilv.
    EXPECT_TRUE (ttl.contains ("midi:MidiEvent")) << "no MIDI input declared";
}

TEST (Lv2Bundle, DeclaresTheProcessorsParameters)
{
    // Everything below reads the description through the shared lilv world; without the plug-in
    // there is nothing to read.
    ASSERT_NE (lv2host::plugin(), nullptr);
    LilvWorld* world = lv2host::world();
    // The parameters live in the plug-in's own description, which lilv reads on demand.
    lilv_world_load_resource (world, lilv_plugin_get_uri (lv2host::plugin()));
    // Predicate nodes for the lookups below; each is freed once the map is built.
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE__maximum);
    LilvNode* fallback = lilv_new_uri (world, LV2_CORE__default);

    struct Declared
    {
        juce::String name;
        float min, max, def;
    };
    std::map<juce::String, Declared> declared;
    // The objects of patch:writable on the plug-in's URI, one node per declared parameter.
    LilvNodes* parameters = lilv_world_find_nodes (world, lilv_plugin_get_uri (lv2host::plugin()), writable, nullptr);
    LILV_FOREACH (nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get (parameters, i);
        const juce::String uri (lilv_node_as_uri (parameter));
        // Reads one numeric property of the parameter. A missing one gives NaN, which makes any
        // EXPECT_NEAR against it fail instead of passing as zero.
        auto value = [&] (LilvNode* predicate)
        {
            LilvNode* v = lilv_world_get (world, parameter, predicate, nullptr);
            const float f = v != nullptr ? lilv_node_as_float (v) : NAN;
            lilv_node_free (v);
            return f;
        };
        LilvNode* name = lilv_world_get (world, parameter, label, nullptr);
        // Keyed by the text after the last colon of the parameter URI, which must equal the
        // processor's parameter ID for the lookup below to find it; a missing label is stored as
        // an empty name.
        declared[uri.fromLastOccurrenceOf (":", false, false)] = { name != nullptr ? lilv_node_as_string (name) : "", value (minimum), value (maximum), value (fallback) };
        lilv_node_free (name);
    }
    lilv_nodes_free (parameters);
    for (LilvNode* n : { writable, label, minimum, maximum, fallback })
        lilv_node_free (n);

    RudikoProcessor processor;
    const auto& all = processor.getParameters();
    // 53 on both sides. Because declared is keyed by ID, a duplicate ID in the description would
    // show up as fewer than 53 entries.
    ASSERT_EQ (all.size(), 53);
    EXPECT_EQ (declared.size(), 53u);
    for (auto* p : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        SCOPED_TRACE (id);
        const auto it = declared.find (id);
        ASSERT_NE (it, declared.end());
        EXPECT_EQ (it->second.name, ranged->getName (1024));
        const auto& range = ranged->getNormalisableRange();
        // The default is stored normalised; converting it gives the plain value the description
        // declares.
        const float def = ranged->convertFrom0to1 (ranged->getDefaultValue());
        // A relative tolerance with a floor: 1e-4 times the magnitude, never below 1e-4. An end of
        // 20000 allows 2; a start of 0 allows 1e-4.
        EXPECT_NEAR (it->second.min, range.start, 1e-4f * std::max (1.0f, std::abs (range.start)));
        EXPECT_NEAR (it->second.max, range.end, 1e-4f * std::max (1.0f, std::abs (range.end)));
        EXPECT_NEAR (it->second.def, def, 1e-4f * std::max (1.0f, std::abs (def)));
    }

    // The VST3 build shows the same names first, in the same order (its host adds a bypass after them).
    auto vst3 = hosted::create();
    ASSERT_NE (vst3, nullptr);
    // Strictly greater, because the VST3 host adds its bypass after the processor's own
    // parameters.
    ASSERT_GT (vst3->getParameters().size(), all.size());
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (vst3->getParameters()[i]->getName (1024), all[i]->getName (1024));
}

TEST (Lv2Host, PlaysTheSameAudioAsTheVst3)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
        std::optional<double> bpm;
        std::vector<hosted::TimedMidi> midi;
        int samples;
    };
    // 144000 samples is 3 s at 48 kHz. The second case starts its note at sample 1000, inside the
    // second 512-sample block, and ends it at 40000. The third puts its note at 511, the last
    // sample of the first block.
    const Case cases[]{
        { "defaults, no tempo from the host", {}, std::nullopt, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }, 144000 },
        { "a shaped 1-bar roll at 150 bpm, note inside a block, released", shapedRoll, 150.0, { { 1000, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) }, { 40000, juce::MidiMessage::noteOff (1, 67) } }, 96000 },
        { "a roll at 400 bpm with the drop gap", { { "gap", 4.0f }, { "length", 1.0f }, { "rateStart", 8.0f } }, 400.0, { { 511, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } }, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        lv2host::Instance lv2;
        ASSERT_TRUE (lv2.isValid());
        for (const auto& s : c.settings)
            lv2.setParameter (s.id, s.plain);
        if (c.bpm)
            lv2.setTempo (*c.bpm);
        // Rendered in 512-sample blocks: each setting goes out as patch:Set with the first block,
        // and the tempo goes out as time:Position with every block.
        const auto fromLv2 = lv2.render (c.samples, c.midi);

        // The VST3 gets the same rate and block size, so both builds see the same block
        // boundaries.
        auto vst3 = hosted::create (lv2host::blockSize, lv2host::sampleRate);
        ASSERT_NE (vst3, nullptr);
        applyToVst3 (*vst3, c.settings);
        hosted::TestPlayHead head;
        head.bpm = c.bpm;
        hosted::RenderOptions options;
        options.blockSize = lv2host::blockSize;
        // No play head when there is no tempo, so neither build gets a host tempo.
        options.playHead = c.bpm ? &head : nullptr;
        const auto fromVst3 = hosted::render (*vst3, c.samples, c.midi, options);

        // A floor on the level, so the equality checks cannot pass on two silent renders.
        EXPECT_GT (hosted::rms (fromLv2, 0, c.samples), 0.001);
        EXPECT_LE (maxDifference (fromLv2, fromVst3), 1e-6f) << "first difference at sample " << hosted::firstDifference (fromLv2, fromVst3);
        // Same code, same blocks, same events: in practice not even the last bit differs.
        EXPECT_EQ (hosted::firstDifference (fromLv2, fromVst3), -1);

        // The tempo does reach the LV2 build: without it the roll runs at 124 bpm.
        if (c.bpm)
        {
            lv2host::Instance untimed;
            for (const auto& s : c.settings)
                untimed.setParameter (s.id, s.plain);
            // The same settings without setTempo must differ somewhere, which shows that the
            // time:Position messages change the output.
            EXPECT_NE (hosted::firstDifference (untimed.render (c.samples, c.midi), fromLv2), -1);
        }
    }
}

TEST (Lv2Host, StateRoundTripsThroughLilvAndMatchesTheVst3)
{
    lv2host::Instance source;
    ASSERT_TRUE (source.isValid());
    for (const auto& s : shapedRoll)
        source.setParameter (s.id, s.plain);
    source.render (lv2host::blockSize, {}); // the changes arrive with a block

    // The source's state must be Rudiko's XML before anything is compared with it.
    const auto sourceXml = xmlOf (source.savedBlock());
    ASSERT_TRUE (sourceXml.contains ("<RudikoState")) << sourceXml;

    lv2host::Instance restored;
    ASSERT_TRUE (restored.isValid());
    const auto turtle = restored.savedBlock(); // a fresh instance differs before the restore
    // Checked first, so the equality after the copy cannot hold just because a fresh instance
    // already matches.
    EXPECT_NE (xmlOf (turtle), sourceXml);

    // The state leaves source through lilv, is printed as Turtle, then parsed back and restored
    // into restored. The text must name the StateString property the state was stored under.
    const std::string text = source.copyStateThroughLilvTo (restored);
    ASSERT_FALSE (text.empty());
    EXPECT_NE (text.find ("StateString"), std::string::npos) << text;
    EXPECT_EQ (xmlOf (restored.savedBlock()), sourceXml);

    // The VST3 build with the same settings saves the same document.
    auto vst3 = hosted::create();
    ASSERT_NE (vst3, nullptr);
    applyToVst3 (*vst3, shapedRoll);
    // The VST3's saved component state, decoded the same way, must give the identical XML text.
    EXPECT_EQ (xmlOf (hosted::componentState (hosted::hostState (*vst3))), sourceXml);

    // ... and the restored instance plays as the VST3 does.
    const std::vector<hosted::TimedMidi> note{ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    // One second from the restored instance and from the VST3, both starting with the same note,
    // held to the same audio tolerance as above.
    const auto fromLv2 = restored.render (48000, note);
    const auto fromVst3 = hosted::render (*vst3, 48000, note);
    EXPECT_LE (maxDifference (fromLv2, fromVst3), 1e-6f);
}
