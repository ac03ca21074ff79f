/*
 * Checks, through the hosted VST3 bundle, that Rudiko's saved state survives a host round trip and
 * that broken blocks leave the plug-in unchanged. Each test creates fresh instances, changes
 * parameters with changeTheSound and then renders a short block, because a set value only reaches
 * the plug-in when it processes. The plug-in's own block is taken out of the host's state with
 * componentState. Hand-made blocks go back in through wrapAsHostState and setStateInformation, the
 * path a project's saved block would take.
 */
#include "HostedRudiko.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using hosted::TimedMidi;

// How many leading hosted parameters ourTexts compares, and how many PARAM children the saved XML
// must hold.
constexpr int ourCount = 53;

// A sound far from the defaults, set the way a host's automation would set it.
void changeTheSound (juce::AudioPluginInstance& plugin)
{
    // Values are normalised as the host sees them: tune 4.5 on −12..12 gives (4.5 + 12) / 24 =
    // 0.6875, delayFeedback 0.6 on 0..0.9 gives about 0.667, and width 1.7 on 0..2 gives 0.85.
    hosted::set (plugin, "model", 2.0f / 5.0f); // "CLAP"
    hosted::set (plugin, "length", 0.0f);       // "1 BAR"
    hosted::set (plugin, "rateMode", 1.0f);     // "SMOOTH"
    hosted::set (plugin, "latch", 1.0f);
    hosted::set (plugin, "tune", hosted::normalise (4.5f, -12.0f, 12.0f));
    hosted::set (plugin, "filterType", 0.0f); // "LOW-PASS"
    hosted::set (plugin, "filterStart", hosted::normalise (800.0f, 20.0f, 20000.0f, 0.25f));
    hosted::set (plugin, "filterEnd", hosted::normalise (9000.0f, 20.0f, 20000.0f, 0.25f));
    hosted::set (plugin, "crush", 0.3f);
    hosted::set (plugin, "delayFeedback", hosted::normalise (0.6f, 0.0f, 0.9f));
    hosted::set (plugin, "lfoDest2", 3.0f / 7.0f); // "PAN"
    hosted::set (plugin, "lfoDepth2", 0.8f);
    hosted::set (plugin, "width", hosted::normalise (1.7f, 0.0f, 2.0f));
    hosted::set (plugin, "volume", hosted::normalise (-7.5f, -24.0f, 6.0f, 1.6f));
}

// Parameter changes reach the plug-in with the next block the host processes.
void deliverParameters (juce::AudioPluginInstance& plugin)
{
    // Sixty-four samples with no MIDI are enough, and the rendered audio is thrown away.
    hosted::render (plugin, 64, {});
}

// One note-on at sample 700 and its note-off at 20000, both inside the 96000-sample renders below.
const std::vector<TimedMidi> aRoll{ { 700, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) },
                                    { 20000, juce::MidiMessage::noteOff (1, 62) } };

// Compares display text, so a restored parameter must show the same value and unit. If the host
// offers fewer than ourCount parameters, the loop stops early and the comparisons fail on size.
std::vector<juce::String> ourTexts (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::String> texts;
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < ourCount && i < parameters.size(); ++i)
        texts.push_back (parameters[i]->getCurrentValueAsText());
    return texts;
}

// Each int is narrowed to char, so only its low eight bits are kept.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
    {
        const auto b = static_cast<char> (v);
        block.append (&b, 1);
    }
    return block;
}

// The plug-in's own block for a given XML document, in the framework's XML state format.
juce::MemoryBlock pluginBlock (const juce::String& xml)
{
    juce::MemoryBlock block;
    // Text that does not parse leaves the block empty instead of failing the test.
    if (auto element = juce::parseXML (xml))
        juce::AudioProcessor::copyXmlToBinary (*element, block);
    return block;
}

TEST (HostedState, ASavedStateRestoresTheSameParametersAndSound)
{
    auto original = hosted::create();
    auto restored = hosted::create();
    auto untouched = hosted::create();
    // One instance is changed, one is restored from its state, and one stays at its defaults to
    // prove that the change was audible at all.
    ASSERT_TRUE (original != nullptr && restored != nullptr && untouched != nullptr);

    changeTheSound (*original);
    // Without this block the saved state could still hold the old values.
    deliverParameters (*original);
    const auto saved = hosted::hostState (*original);
    ASSERT_GT (saved.getSize(), 0u);

    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (ourTexts (*restored), ourTexts (*original));
    EXPECT_EQ (hosted::parameterValues (*restored), hosted::parameterValues (*original));
    EXPECT_NE (ourTexts (*restored), ourTexts (*untouched));
    // Saving again from the restored instance must give the same plug-in block, byte for byte.
    EXPECT_EQ (hosted::componentState (hosted::hostState (*restored)), hosted::componentState (saved));

    // Both start from silence and hear the same notes.
    original->releaseResources();
    // The original has already processed a block in deliverParameters and the restored instance
    // has not, so it is prepared again at the same rate and block size.
    original->prepareToPlay (hosted::sampleRate, 512);
    const auto expected = hosted::render (*original, 96000, aRoll);
    const auto out = hosted::render (*restored, 96000, aRoll);
    // This threshold keeps two silent renders from passing the equality check below.
    EXPECT_GT (hosted::rms (out, 0, 96000), 0.001);
    EXPECT_EQ (hosted::firstDifference (out, expected), -1);
    // The untouched instance must sound different, so the match above really depends on the
    // restored parameters.
    EXPECT_NE (hosted::firstDifference (out, hosted::render (*untouched, 96000, aRoll)), -1);
}

TEST (HostedState, TheSavedBlockIsTheParameterTreeAsXml)
{
    auto plugin = hosted::create();
    ASSERT_NE (plugin, nullptr);
    const auto block = hosted::componentState (hosted::hostState (*plugin));
    // Layout read below: a 4-byte magic, a 4-byte little-endian text length, that many bytes of
    // UTF-8 text, then one zero byte.
    ASSERT_GT (block.getSize(), 9u);

    const auto* data = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (data + 4);
    // Makes sure that index 8 + length lies inside the block before the terminator there is read.
    ASSERT_LT (8u + length, block.getSize());
    EXPECT_EQ (data[8 + length], 0) << "the text ends with one zero byte";

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RudikoState"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "RudikoState");
    // Attribute order is part of the format: stateVersion, samplePath, presetName.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeValue (0), "1");
    EXPECT_EQ (xml->getAttributeName (1), "samplePath");
    EXPECT_EQ (xml->getAttributeValue (1), "");
    EXPECT_EQ (xml->getAttributeName (2), "presetName");
    EXPECT_EQ (xml->getAttributeValue (2), "Snare Rise 1");

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    ASSERT_EQ (ids.size(), ourCount);
    // Strictly ascending IDs also rule out duplicates, since equal neighbours would compare as 0.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_LT (ids[i - 1].compare (ids[i]), 0) << ids[i - 1] << " before " << ids[i];

    struct Default
    {
        const char* id;
        double value;
    };
    // Plain defaults as stored in the XML. The tolerance is relative, so filterEnd 1400 may be off
    // by 0.0014 and rateCurve 0.55 by 1e-6.
    const Default defaults[] = { { "length", 2 }, { "filterEnd", 1400 }, { "volume", -3 }, { "sampleLevel", -60 }, { "pingPong", 1 }, { "lfoHz", 2 }, { "rateCurve", 0.55 } };
    for (const auto& d : defaults)
        if (auto* child = xml->getChildByAttribute ("id", d.id))
            EXPECT_NEAR (child->getDoubleAttribute ("value"), d.value, 1e-6 * juce::jmax (1.0, std::abs (d.value))) << d.id;
        else
            ADD_FAILURE() << "no PARAM for " << d.id;
}

TEST (HostedState, ACraftedStateReachesThePlugin)
{
    // Blocks written by hand take the host's road into the plug-in; the bad blocks below rely on
    // it. The root's letter case does not matter, and missing parameters return to their defaults.
    for (const char* root : { "RudikoState", "rudikostate" })
    {
        // The sound is changed first, so a parameter left out of the crafted block can match a
        // fresh instance only if loading reset it.
        SCOPED_TRACE (root);
        auto plugin = hosted::create();
        auto fresh = hosted::create();
        ASSERT_TRUE (plugin != nullptr && fresh != nullptr);
        changeTheSound (*plugin);
        deliverParameters (*plugin);

        // For the lower-case pass this is <rudikostate presetName="Crafted"><PARAM id="width"
        // value="0.5"/></rudikostate>, with no stateVersion or samplePath attribute.
        const auto text = juce::String ("<") + root + " presetName=\"Crafted\"><PARAM id=\"width\" value=\"0.5\"/></" + root + ">";
        const auto block = hosted::wrapAsHostState (pluginBlock (text));
        plugin->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        auto expected = ourTexts (*fresh);
        // Index 42 in host order is width, and every other parameter must show the fresh default
        // text.
        expected[42] = "50%"; // width
        EXPECT_EQ (ourTexts (*plugin), expected);
        const auto saved = hosted::componentState (hosted::hostState (*plugin));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetName"), "Crafted");
    }
}

TEST (HostedState, BadBlocksChangeNothing)
{
    const auto good = []
    {
        auto source = hosted::create();
        // A default instance's plug-in block is the base for the corrupted cases. If loading fails
        // it stays empty and the next assertion stops the test.
        return source != nullptr ? hosted::componentState (hosted::hostState (*source)) : juce::MemoryBlock();
    }();
    // More than 16 bytes keeps the halved case past the 8-byte header.
    ASSERT_GT (good.getSize(), 16u);

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> make;
    };
    const Case cases[] = {
        { "one byte", []
          {
              return bytes ({ 0x56 });
          } },
        { "the magic alone", []
          {
              return bytes ({ 0x56, 0x43, 0x32, 0x21 });
          } },
        { "magic and length, no text", []
          {
              // The length field reads 10 in little-endian order, but the block ends right after
              // the header.
              return bytes ({ 0x56, 0x43, 0x32, 0x21, 10, 0, 0, 0 });
          } },
        { "wrong magic", [&good]
          {
              auto b = good;
              // Flipping the lowest bit of the first byte breaks only the magic, while the length
              // and text stay valid.
              static_cast<char*> (b.getData())[0] ^= 0x01;
              return b;
          } },
        { "zero length", [&good]
          {
              auto b = good;
              // Zeroes the 4-byte length at offset 4 and leaves the text in place.
              std::memset (static_cast<char*> (b.getData()) + 4, 0, 4);
              return b;
          } },
        { "cut in the middle of the text", [&good]
          {
              // Half the block keeps the header but loses the end of the text and its zero byte,
              // so the stated length runs past the data.
              return juce::MemoryBlock (good.getData(), good.getSize() / 2);
          } },
        { "a root of another name", []
          {
              // A well-formed block whose root is neither casing of RudikoState; if it were
              // accepted it would set volume.
              return pluginBlock ("<OtherState presetName=\"X\"><PARAM id=\"volume\" value=\"6\"/></OtherState>");
          } },
        { "random bytes", []
          {
              // Fixed seeds keep the random cases the same on every run.
              juce::Random random (1234);
              juce::MemoryBlock b (777);
              random.fillBitsRandomly (b.getData(), b.getSize());
              return b;
          } },
        { "random bytes after the magic", []
          {
              juce::Random random (99);
              juce::MemoryBlock b (300);
              random.fillBitsRandomly (b.getData(), b.getSize());
              // The length field reads 0x120 = 288, so 8 + 288 = 296 bytes fit inside the 300-byte
              // block and the text is random bytes.
              const juce::uint8 magic[] = { 0x56, 0x43, 0x32, 0x21, 0x20, 0x01, 0, 0 };
              b.copyFrom (magic, 0, sizeof (magic));
              return b;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = hosted::create();
        ASSERT_NE (plugin, nullptr);
        changeTheSound (*plugin);
        deliverParameters (*plugin);
        const auto textsBefore = ourTexts (*plugin);
        const auto stateBefore = hosted::componentState (hosted::hostState (*plugin));

        const auto block = hosted::wrapAsHostState (c.make());
        plugin->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // One more block lets any change the plug-in made reach its parameters before they are
        // compared.
        deliverParameters (*plugin);

        EXPECT_EQ (ourTexts (*plugin), textsBefore);
        // Both the shown values and the next save must equal what they were before the bad block.
        EXPECT_EQ (hosted::componentState (hosted::hostState (*plugin)), stateBefore);
    }
}
} // namespace
