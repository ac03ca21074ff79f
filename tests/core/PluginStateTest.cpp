/*
 * Checks how the processor saves and restores its state as a block: a magic number, a byte length,
 * the UTF-8 XML text and a zero byte. The XML has a RudikoState root carrying stateVersion,
 * samplePath and presetName, with one PARAM child per parameter sorted by id. Restores are lenient
 * about root letter case and about missing, unknown, out-of-range and non-finite values. Any
 * malformed block, whether hand-built or from a seeded fuzz loop, must leave the saved state
 * byte-identical. wrap builds blocks by hand, while saved and restore go through
 * getStateInformation and setStateInformation.
 */
#include "PluginProcessor.h"
#include "ProcessorProbe.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Reads the current value back in plain units.
float plainOf (RudikoProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setPlain (RudikoProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Normalised values in host order, so the whole states of two processors compare element by
// element.
std::vector<float> normalisedValues (RudikoProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock saved (RudikoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps XML text in the state block format: magic, length, text, zero.
juce::MemoryBlock wrap (const juce::String& xml)
{
    // The block holds 8 header bytes, the text and one zero byte, n + 9 bytes in all. writeInt
    // stores both integers little-endian.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    // The length counts only the UTF-8 bytes of the text, not the trailing zero.
    out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    // Flushing trims the block to the bytes actually written, so its size is exactly n + 9.
    out.flush();
    return block;
}

void restore (RudikoProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

TEST (PluginState, FreshStateHasTheBlockAndXmlShape)
{
    RudikoProcessor processor;
    const auto block = saved (processor);
    // A real state block must be longer than its 9 bytes of framing.
    ASSERT_GT (block.getSize(), 9u);

    juce::MemoryInputStream in (block, false);
    EXPECT_EQ (static_cast<juce::uint32> (in.readInt()), 0x21324356u);
    // The length field equals the block size minus the 8-byte header and the trailing zero.
    EXPECT_EQ (static_cast<size_t> (in.readInt()), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RudikoState stateVersion=\"1\" samplePath=\"\" presetName=\"Snare Rise 1\">"));
    // The whole XML, declaration included, sits on one line.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 53);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        ids.add (child->getStringAttribute ("id"));
    }
    // sort(false) is a case-sensitive ascending sort. The saved order must already equal it,
    // running from accent to width.
    auto sorted = ids;
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
    EXPECT_EQ (ids[0], "accent");
    EXPECT_EQ (ids[52], "width");
    // skewed ranges carry the framework's float rounding
    EXPECT_NEAR (xml->getChildByAttribute ("id", "filterEnd")->getDoubleAttribute ("value"), 1400.0, 1e-3);
    EXPECT_EQ (xml->getChildByAttribute ("id", "length")->getIntAttribute ("value"), 2);
}

TEST (PluginState, RoundTripRestoresEverything)
{
    RudikoProcessor a;
    setPlain (a, "length", 4);
    setPlain (a, "filterEnd", 2500);
    setPlain (a, "volume", -7.5f);
    setPlain (a, "pingPong", 0);
    // Non-default values for a choice, a skewed float, a plain float and a bool, plus a preset
    // name, so the round trip has something to carry.
    a.presetName = "My Build";
    const auto block = saved (a);

    RudikoProcessor b;
    restore (b, block);
    EXPECT_EQ (normalisedValues (a), normalisedValues (b));
    EXPECT_EQ (b.presetName, "My Build");
    EXPECT_TRUE (b.samplePath.isEmpty());
    // Saving the restored processor gives the same bytes, so equal state always saves identically.
    EXPECT_EQ (saved (b), block);
}

TEST (PluginState, AcceptsOtherLetterCaseAndFillsMissingParameters)
{
    RudikoProcessor processor;
    setPlain (processor, "swing", 0.8f);
    setPlain (processor, "tune", 3.0f);
    // A lowercase root tag, one known PARAM and one unknown PARAM, and no entry for swing.
    restore (processor, wrap ("<rudikostate presetName=\"Partial\"><PARAM id=\"tune\" value=\"-5\"/><PARAM id=\"unknown\" value=\"1\"/></rudikostate>"));
    EXPECT_EQ (processor.presetName, "Partial");
    EXPECT_FLOAT_EQ (plainOf (processor, "tune"), -5.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "swing"), 0.0f) << "missing parameters fall back to defaults";

    // unknown children survive the next save
    const auto text = juce::String (static_cast<const char*> (saved (processor).getData()) + 8);
    // Reading from byte 8 as a C string relies on the trailing zero byte.
    EXPECT_TRUE (text.contains ("unknown"));
}

TEST (PluginState, PresetNameAttributeRules)
{
    RudikoProcessor processor;
    processor.presetName = "Kept";
    // Without a presetName attribute the name is kept; an attribute that is present but empty
    // clears it.
    restore (processor, wrap ("<RudikoState/>"));
    EXPECT_EQ (processor.presetName, "Kept");
    restore (processor, wrap ("<RudikoState presetName=\"\"/>"));
    EXPECT_EQ (processor.presetName, "");
}

TEST (PluginState, OutOfRangeValuesAreClamped)
{
    RudikoProcessor processor;
    // Volume's maximum is 6 dB, and model 3.7 lands on index 4 within 0..5.
    restore (processor, wrap ("<RudikoState><PARAM id=\"volume\" value=\"99\"/><PARAM id=\"model\" value=\"3.7\"/></RudikoState>"));
    EXPECT_FLOAT_EQ (plainOf (processor, "volume"), 6.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "model"), 4.0f);
}

TEST (PluginState, SampleRulesOnRestore)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("kept.wav");
    // Two channels of 200 frames at 48 kHz.
    ASSERT_TRUE (writeWav (file, 2, 200, 48000));

    // a valid path loads the sample; the saved level wins over the load's raise to 0 dB
    {
        RudikoProcessor processor;
        restore (processor, wrap ("<RudikoState samplePath=\"" + file.getFullPathName() + "\"><PARAM id=\"sampleLevel\" value=\"-60\"/></RudikoState>"));
        EXPECT_EQ (processor.samplePath, file.getFullPathName());
        // A non-null pending sample shows the file itself was loaded, not just its path stored.
        EXPECT_NE (RudikoProcessorProbe::pendingSample (processor), nullptr);
        EXPECT_FLOAT_EQ (plainOf (processor, "sampleLevel"), -60.0f);
    }

    // Each lost path starts from a processor that already has a sample loaded, so clearing is
    // observable. The path empties, nothing is pending, a clear is requested and the next save
    // writes an empty samplePath.
    const char* lostPaths[]{ "", "missing.wav", "folder", "notes.txt" };
    scratch.file ("folder").createDirectory();
    scratch.file ("notes.txt").replaceWithText ("not audio");
    for (const char* name : lostPaths)
    {
        RudikoProcessor processor;
        ASSERT_TRUE (processor.loadSample (file, false));
        const auto path = juce::String (name).isEmpty() ? juce::String() : scratch.file (name).getFullPathName();
        restore (processor, wrap ("<RudikoState samplePath=\"" + path + "\"/>"));
        EXPECT_TRUE (processor.samplePath.isEmpty()) << name;
        EXPECT_EQ (RudikoProcessorProbe::pendingSample (processor), nullptr) << name;
        EXPECT_TRUE (RudikoProcessorProbe::clearRequested (processor)) << name;
        EXPECT_TRUE (juce::String (static_cast<const char*> (saved (processor).getData()) + 8).contains ("samplePath=\"\""));
    }
}

TEST (PluginState, BadBlocksChangeNothing)
{
    RudikoProcessor processor;
    setPlain (processor, "length", 0);
    processor.presetName = "Before";
    // before is the state every bad block must leave intact, byte for byte. All cases restore into
    // the same processor, so one accepted case would also shift every later comparison.
    const auto before = saved (processor);

    const auto good = wrap ("<RudikoState presetName=\"After\"/>");
    auto truncated = good;
    truncated.setSize (good.getSize() - 10);
    auto wrongMagic = good;
    // Changes the first byte of the magic number.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    // Byte 4 is the length's lowest byte. This text is under 256 bytes, so the length field
    // becomes 0.
    static_cast<char*> (zeroLength.getData())[4] = 0;
    // Only the 8 header bytes, with no text.
    const juce::MemoryBlock tooShort (good.getData(), 8);
    auto truncatedInsideRoot = wrap ("<RudikoState presetName=\"After\"><PARAM id=\"length\" value=\"4\"/>");
    // Cut inside the root's start tag: the parser alone would take it as a root without parameters.
    auto truncatedInsideStartTag = wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RudikoState stateVersion=\"1\" presetName=\"After\"");

    // The list also covers an unclosed root, 30000 nested elements, another root name, text that
    // is not XML, empty text and an empty block.
    const juce::MemoryBlock cases[]{
        tooShort,
        wrongMagic,
        zeroLength,
        truncated,
        truncatedInsideRoot,
        truncatedInsideStartTag,
        wrap ("<RudikoState presetName=\"After\">"),
        wrap ("<RudikoState presetName=\"After\"><PARAM id=\"length\" value=\"4\"/>" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000) + "</RudikoState>"),
        wrap ("<OtherRoot presetName=\"After\"/>"),
        wrap ("not xml at all"),
        wrap (""),
        juce::MemoryBlock(),
    };
    int index = 0;
    for (const auto& block : cases)
    {
        restore (processor, block);
        EXPECT_EQ (saved (processor), before) << "case " << index;
        ++index;
    }
    // Null data must be ignored whatever size is passed with it.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (saved (processor), before);

    // Seed 7 makes the 3000 random blocks, each under 64 bytes, the same on every run. Half of
    // those with at least 8 bytes get the right magic, so parsing goes past the header.
    std::mt19937 random (7);
    for (int i = 0; i < 3000; ++i)
    {
        juce::MemoryBlock block (static_cast<size_t> (random() % 64));
        for (size_t b = 0; b < block.getSize(); ++b)
            static_cast<unsigned char*> (block.getData())[b] = static_cast<unsigned char> (random());
        if (i % 2 == 0 && block.getSize() >= 8)
            std::memcpy (block.getData(), good.getData(), 4); // right magic, random rest
        restore (processor, block);
    }
    EXPECT_EQ (saved (processor), before);
}

TEST (PluginState, LengthFieldBeyondTheBlockReadsWhatIsThere)
{
    // The text is the smaller of the length field and what the block holds.
    RudikoProcessor processor;
    auto block = wrap ("<RudikoState presetName=\"Long\"/>");
    // Byte 7 is the length's top byte, so 0x7f makes the length far larger than the block. The
    // text read stops at the block's end, and the preset name still applies.
    static_cast<unsigned char*> (block.getData())[7] = 0x7f;
    restore (processor, block);
    EXPECT_EQ (processor.presetName, "Long");
}

TEST (PluginState, StateWithoutValuesStillSavesEveryValue)
{
    RudikoProcessor processor;
    // A root with no PARAM children still saves all 53 values, each with a value attribute.
    restore (processor, wrap ("<RudikoState/>"));
    const auto xml = juce::parseXML (juce::String (static_cast<const char*> (saved (processor).getData()) + 8));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 53);
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
}

TEST (PluginState, NonFiniteValuesCountAsMissing)
{
    // A host or a damaged project may hand back "nan" or "inf"; the parameter takes its default,
    // the host never sees a non-finite value, and the next save is finite again.
    for (const char* text : { "nan", "NaN", "inf", "-inf" })
    {
        // Each spelling of a non-finite value sets filterEnd back to its default, while drive
        // still takes 0.25 and the preset name still applies.
        SCOPED_TRACE (text);
        RudikoProcessor processor;
        setPlain (processor, "filterEnd", 2500.0f);
        setPlain (processor, "drive", 0.7f);
        restore (processor, wrap (juce::String ("<RudikoState presetName=\"P\"><PARAM id=\"filterEnd\" value=\"") + text + "\"/><PARAM id=\"drive\" value=\"0.25\"/></RudikoState>"));

        auto* filterEnd = processor.parameters.getParameter ("filterEnd");
        EXPECT_FLOAT_EQ (filterEnd->getValue(), filterEnd->getDefaultValue());
        EXPECT_FLOAT_EQ (plainOf (processor, "drive"), 0.25f);
        EXPECT_EQ (processor.presetName, "P");
        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

        // readSettings must also see a finite filterEnd.
        const auto settings = processor.readSettings();
        EXPECT_TRUE (std::isfinite (settings.filterEnd));

        const auto block = saved (processor);
        const juce::String again (static_cast<const char*> (block.getData()) + 8);
        EXPECT_FALSE (again.containsIgnoreCase ("\"nan\""));
        // Matching inf followed by a quote covers both "inf" and "-inf".
        EXPECT_FALSE (again.containsIgnoreCase ("inf\""));
    }
}
