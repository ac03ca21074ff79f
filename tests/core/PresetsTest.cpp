/*
 * Tests for the preset layer: loading the factory table, saving and loading user preset files,
 * naming those files, and listing them. Each test gets a fresh processor built over a scratch home
 * folder, and every file written lands under that folder. Most tests first set every parameter
 * from a seeded random source. They then compare parameter bit patterns before and after, so a
 * load that writes nothing, or writes a slightly different float, shows up as a failure. Failure
 * paths are checked for leaving both the parameters and the preset name untouched.
 */
#include "Presets.h"
#include "Library.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace
{
juce::RangedAudioParameter& param (RudikoProcessor& p, const char* id)
{
    // The failure message carries the id, so a misspelt id in a table below is named in the
    // output.
    auto* r = p.parameters.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}

float plain (RudikoProcessor& p, const char* id)
{
    auto& r = param (p, id);
    // Parameters store a normalised 0..1 value; this maps it back to the parameter's own units,
    // such as hertz or a choice index.
    return r.convertFrom0to1 (r.getValue());
}

std::uint32_t bits (float f)
{
    // Copying the bytes gives an exact comparison that also tells 0.0 from -0.0, which == on
    // floats treats as equal.
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// Every parameter's plain value in host order, as bit patterns.
std::vector<std::uint32_t> allBits (RudikoProcessor& p)
{
    // Entries follow the order of ParamId::all, so two vectors can only be equal if every
    // parameter matches in place.
    std::vector<std::uint32_t> out;
    for (const auto* id : ParamId::all)
        out.push_back (bits (plain (p, id)));
    return out;
}

void scramble (RudikoProcessor& p, int seed)
{
    // A fixed seed gives the same values on every run, so a failure can be reproduced with that
    // seed.
    juce::Random random (seed);
    for (const auto* id : ParamId::all)
        param (p, id).setValueNotifyingHost (random.nextFloat());
}

// The plain value a parameter holds after being set to v through its normalised form.
float settled (RudikoProcessor& p, const char* id, float v)
{
    auto& r = param (p, id);
    // Sending an expected value through the same normalise-and-back path the parameter uses gives
    // the float it would really hold. For example, choice index 3 comes back as exactly 3, and a
    // continuous value picks up the same rounding as the stored one.
    return r.convertFrom0to1 (r.convertTo0to1 (v));
}

// Expects every parameter at its default except the listed ones, which hold the listed values.
void expectValues (RudikoProcessor& p, const std::map<juce::String, float>& listed)
{
    for (const auto* id : ParamId::all)
    {
        auto& r = param (p, id);
        const auto it = listed.find (id);
        // Defaults come from the parameter's own normalised default rather than from a copied
        // table, so changing a default does not break this check.
        const float expected = it != listed.end() ? it->second : r.convertFrom0to1 (r.getDefaultValue());
        // The id in the message names the parameter that differs.
        EXPECT_FLOAT_EQ (plain (p, id), settled (p, id, expected)) << id;
    }
}
} // namespace

class PresetsTest : public ScratchHome
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the processor is built, and the tear-down below destroys the
        // processor before the base tear-down, keeping the two in reverse order.
        ScratchHome::SetUp();
        processor = std::make_unique<RudikoProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        ScratchHome::TearDown();
    }

    juce::File writePreset (const juce::String& fileName, const juce::String& text)
    {
        // Writes straight into the presets folder, bypassing the save code, so the load tests
        // control every byte of the file.
        const auto f = Library::presetsFolder().getChildFile (fileName);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    // Every file under the scratch home, so a save can be shown to write one file and nothing else.
    juce::StringArray allFiles() const
    {
        juce::StringArray out;
        // The search is recursive and does not follow symlinks, so a file anywhere under the home
        // counts, even inside a directory named like a preset.
        for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            out.add (f.getRelativePathFrom (home));
        // The sort is case-sensitive, giving a stable order to compare against the expected lists.
        out.sort (false);
        return out;
    }

    std::unique_ptr<RudikoProcessor> processor;
};

// The factory table as the instrument's users know it, written out independently of the code.
struct FactoryCase
{
    // Must match the factory entry at the same index; the first test checks names and count in
    // step.
    const char* name;
    // Values are in plain units, with choices given as indices; an empty map means every parameter
    // at its default.
    std::map<juce::String, float> overrides;
};

const std::vector<FactoryCase> factoryCases{
    { "Snare Rise 1", {} },
    { "Snare Rise 2", { { "length", 3 }, { "rateStart", 2 }, { "model", 1 }, { "tune", 2 }, { "filterStart", 120 }, { "filterEnd", 2500 }, { "lfoShape", 1 }, { "lfoRate", 8 }, { "lfoDepth1", 0.25f }, { "lfoRise", 0.5f }, { "reverbMix", 0.12f }, { "fxRise", 0.6f }, { "drive", 0.3f }, { "pitchRise", 7 }, { "gap", 2 } } },
    { "Snare Rise 3", { { "model", 5 }, { "length", 3 }, { "rateEnd", 4 }, { "filterType", 0 }, { "filterStart", 1800 }, { "filterEnd", 12000 }, { "reverbSize", 0.9f }, { "reverbMix", 0.3f }, { "fxRise", 0.5f }, { "delayMix", 0.15f }, { "pitchRise", 3 }, { "velStart", 0.25f }, { "humanize", 0.25f }, { "swing", 0.3f } } },
    { "Snare Rise 4", { { "length", 3 }, { "rateEnd", 8 }, { "pitchRise", 12 }, { "pitchCurve", 0.8f }, { "filterStart", 80 }, { "filterEnd", 3000 }, { "reverbMix", 0.2f }, { "fxRise", 0.8f }, { "width", 1.4f }, { "drive", 0.35f }, { "gap", 2 } } },
    { "Snare Rise 5", { { "rateStart", 4 }, { "rateEnd", 4 }, { "lfoShape", 4 }, { "lfoRate", 7 }, { "lfoDest1", 2 }, { "lfoDepth1", 0.9f }, { "lfoDest2", 1 }, { "lfoDepth2", 0.35f }, { "lfoRise", 0.7f }, { "filterType", 0 }, { "filterStart", 900 }, { "filterEnd", 14000 }, { "filterRes", 0.35f }, { "delayMix", 0.15f } } },
    { "Snare Rise 6", { { "model", 1 }, { "crush", 0.45f }, { "drive", 0.5f }, { "filterType", 2 }, { "filterStart", 400 }, { "filterEnd", 3000 }, { "filterRes", 0.5f }, { "rateStart", 2 } } },
    { "Snare Rise 7", { { "tune", -2 }, { "rateStart", 2 }, { "rateEnd", 4 }, { "swing", 0.55f }, { "humanize", 0.3f }, { "accent", 0.6f }, { "reverbMix", 0.14f } } },
    { "Snare Rise 8", { { "rateMode", 1 }, { "length", 4 }, { "rateStart", 0 }, { "rateEnd", 8 }, { "rateCurve", 0.65f }, { "pitchRise", 12 }, { "filterStart", 40 }, { "filterEnd", 1800 }, { "fxRise", 0.7f } } },
    { "Snare Rise 9", { { "lfoDest1", 3 }, { "lfoDepth1", 0.8f }, { "lfoRate", 4 }, { "lfoDest2", 4 }, { "lfoDepth2", 0.08f }, { "lfoRise", 0.8f }, { "spread", 0 }, { "delayMix", 0.12f } } },
    { "Clap Rise 1", { { "model", 2 }, { "rateStart", 2 }, { "spread", 0.6f }, { "reverbMix", 0.2f }, { "delayTime", 3 }, { "delayMix", 0.12f }, { "pitchRise", 4 } } },
    { "Rim Rise 1", { { "model", 3 }, { "length", 1 }, { "rateStart", 4 }, { "rateEnd", 7 }, { "lfoDest1", 2 }, { "lfoDepth1", 0.6f }, { "lfoShape", 4 }, { "lfoRate", 8 }, { "filterType", 0 }, { "filterStart", 3000 }, { "filterEnd", 16000 } } },
    { "Noise Rise 1", { { "model", 4 }, { "length", 4 }, { "rateMode", 1 }, { "color", 0.7f }, { "decay", 0.6f }, { "filterStart", 200 }, { "filterEnd", 6000 }, { "filterRes", 0.4f }, { "reverbMix", 0.25f }, { "fxRise", 0.7f }, { "lfoRate", 4 }, { "lfoDepth1", 0.2f }, { "lfoRise", 0.6f } } },
};

TEST_F (PresetsTest, EveryFactoryPresetLoadsItsOverridesOverDefaults)
{
    // The sizes must match before the loop, or indexing factoryCases by a factory index could run
    // past its end.
    ASSERT_EQ (factoryCases.size(), Presets::factory.size());
    for (int i = 0; i < Presets::numFactory; ++i)
    {
        const auto& c = factoryCases[static_cast<size_t> (i)];
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (Presets::factory[static_cast<size_t> (i)].name, c.name);
        EXPECT_EQ (Presets::findFactory (c.name), i);

        // A different seed per preset means overrides are tested against a different starting
        // state each time.
        scramble (*processor, i + 1);
        // The name is set to something other than the expected one so the check below proves the
        // load wrote it.
        processor->presetName = "something else";
        ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, i));
        expectValues (*processor, c.overrides);
        EXPECT_EQ (processor->presetName, c.name);
    }
}

TEST_F (PresetsTest, ChoiceOverridesAreIndices)
{
    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, 1));
    // Snare Rise 2 gives length 3, rateStart 2 and gap 2; the shown texts prove those numbers are
    // read as choice indices, not as normalised values.
    EXPECT_EQ (param (*processor, "length").getCurrentValueAsText(), "8 BARS");
    EXPECT_EQ (param (*processor, "rateStart").getCurrentValueAsText(), "1/8");
    EXPECT_EQ (param (*processor, "gap").getCurrentValueAsText(), "1/4");
}

TEST_F (PresetsTest, SnareRise1ReturnsEveryParameterToItsDefault)
{
    const RudikoProcessor fresh;
    // A newly built processor stands as the reference for what the engine reads from default
    // parameters.
    const auto expected = fresh.readSettings();

    scramble (*processor, 7);
    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, 0));
    // Snare Rise 1 has no overrides, so every scrambled value must come back to its default.
    expectValues (*processor, {});

    // What the engine reads matches a fresh instance.
    const auto got = processor->readSettings();
    // Only a sample of the settings fields is compared, mixing choice-backed and continuous ones.
    EXPECT_EQ (got.roll.length, expected.roll.length);
    EXPECT_EQ (got.roll.rateEnd, expected.roll.rateEnd);
    EXPECT_EQ (got.pingPong, expected.pingPong);
    EXPECT_EQ (got.lfoDest1, expected.lfoDest1);
    EXPECT_FLOAT_EQ (got.filterStart, expected.filterStart);
    EXPECT_FLOAT_EQ (got.sampleLevel, expected.sampleLevel);
    EXPECT_FLOAT_EQ (got.volume, expected.volume);
    EXPECT_FLOAT_EQ (got.lfoHz, expected.lfoHz);
}

TEST_F (PresetsTest, APresetLeavesNoTraceOfThePreviousOne)
{
    // Loading j after i must give exactly what loading j alone gives.
    for (int j = 0; j < Presets::numFactory; ++j)
    {
        // The reference is taken after loading j on its own; the inner loop then reaches j from
        // every preset i, starting each time from a different scramble.
        ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, j));
        const auto alone = allBits (*processor);
        for (int i = 0; i < Presets::numFactory; ++i)
        {
            scramble (*processor, 100 + i);
            ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, i));
            ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, j));
            // Any parameter that preset i sets and preset j leaves out would survive here unless
            // loading resets unlisted parameters to defaults.
            EXPECT_EQ (allBits (*processor), alone) << "from " << i << " to " << j;
        }
    }

    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, Presets::findFactory ("Snare Rise 5")));
    // A concrete case: Snare Rise 5 sets lfoDest2 to 1, and Snare Rise 2 does not list it, so it
    // must drop back to 0.
    ASSERT_EQ (plain (*processor, "lfoDest2"), 1.0f);
    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, Presets::findFactory ("Snare Rise 2")));
    EXPECT_EQ (plain (*processor, "lfoDest2"), 0.0f);
}

TEST_F (PresetsTest, BadFactoryIndexChangesNothing)
{
    scramble (*processor, 3);
    processor->presetName = "mine";
    const auto before = allBits (*processor);
    // The cases are below zero, one past the last index, and far out of range.
    for (int index : { -1, Presets::numFactory, 999 })
    {
        // A refused index must not touch the parameters or the name; both are compared with their
        // state before the call.
        EXPECT_FALSE (Presets::loadFactory (processor->parameters, processor->presetName, index));
        EXPECT_EQ (allBits (*processor), before);
        EXPECT_EQ (processor->presetName, "mine");
    }
}

TEST_F (PresetsTest, FindFactoryIsExact)
{
    EXPECT_EQ (Presets::findFactory ("Snare Rise 1"), 0);
    // Noise Rise 1 is the twelfth and last entry, so index 11 checks the end of the table.
    EXPECT_EQ (Presets::findFactory ("Noise Rise 1"), 11);
    // Matching is exact: no case folding, no trimming, and no prefix or near match.
    for (const auto* name : { "", "Snare Rise 10", "snare rise 1", " Snare Rise 1" })
        EXPECT_EQ (Presets::findFactory (name), -1) << name;
}

TEST_F (PresetsTest, SaveThenLoadReproducesEveryValueBitForBit)
{
    // Twenty-five random states give wide coverage of the value ranges of every parameter.
    for (int seed = 1; seed <= 25; ++seed)
    {
        scramble (*processor, seed);
        const auto saved = allBits (*processor);
        const auto file = Presets::saveUserPreset (processor->parameters, processor->presetName, "Round Trip");
        ASSERT_TRUE (file.existsAsFile());

        // Loading another preset between save and load overwrites the state, so a load that does
        // nothing cannot pass.
        ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, 4));
        ASSERT_TRUE (Presets::loadUserPreset (processor->parameters, processor->presetName, file));
        // Bit-for-bit equality requires the saved text to carry enough digits to rebuild each
        // float exactly.
        EXPECT_EQ (allBits (*processor), saved) << "seed " << seed;
        EXPECT_EQ (processor->presetName, "Round Trip");
    }
}

TEST_F (PresetsTest, SavedFileHasThePresetShape)
{
    // Index 3 is Snare Rise 4, whose length of 3 and filterEnd of 3000 are checked at the end.
    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, 3));
    const auto file = Presets::saveUserPreset (processor->parameters, processor->presetName, "Big Riser");
    ASSERT_EQ (file, Library::presetsFolder().getChildFile ("Big Riser.rudikopreset"));

    const auto text = file.loadFileAsString();
    // The file must start with this declaration and use CRLF line ends and two-space indents.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n  <Param")) << text;

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "RudikoPreset");
    // Exactly two root attributes, in the order name then version.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "name");
    EXPECT_EQ (xml->getAttributeValue (0), "Big Riser");
    EXPECT_EQ (xml->getAttributeName (1), "version");
    EXPECT_EQ (xml->getAttributeValue (1), "1.0.0");

    // One child per parameter, in the same order as ParamId::all, which the loop walks in step.
    ASSERT_EQ (xml->getNumChildElements(), ParamId::count);
    int i = 0;
    for (auto* child : xml->getChildIterator())
    {
        const auto* id = ParamId::all[static_cast<size_t> (i++)];
        EXPECT_EQ (child->getTagName(), "Param");
        ASSERT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeValue (0), id);
        EXPECT_EQ (child->getAttributeName (1), "value");
        // Plain units: a choice as its index, a frequency in hertz.
        EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), plain (*processor, id)) << id;
    }
    // Choice length is stored as the plain index 3, not as its normalised position.
    EXPECT_EQ (xml->getChildByAttribute ("id", "length")->getDoubleAttribute ("value"), 3.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "filterEnd")->getDoubleAttribute ("value"), static_cast<double> (plain (*processor, "filterEnd")));
    // The stored frequency must equal the parameter's float exactly and also be within 0.01 Hz of
    // the 3000 the preset set.
    EXPECT_NEAR (xml->getChildByAttribute ("id", "filterEnd")->getDoubleAttribute ("value"), 3000.0, 0.01);
}

TEST_F (PresetsTest, NamesBecomeFilesInsideThePresetsFolder)
{
    struct Case
    {
        juce::String typed;
        // The file name is expected relative to the presets folder.
        juce::String fileName; // empty: the save fails
        // The preset name expected afterwards: the typed text trimmed, but otherwise kept with the
        // characters the file name drops.
        juce::String presetName;
    };
    // Separators, colons, control characters and outer spaces are removed from the file name. A
    // 200-character name is cut to 128. A name that cleans down to nothing fails the save.
    const Case cases[]{
        { "  My: Rise  ", "My Rise.rudikopreset", "My: Rise" },
        { "Big Riser", "Big Riser.rudikopreset", "Big Riser" },
        { "../x", "..x.rudikopreset", "../x" },
        { "..", "...rudikopreset", ".." },
        { "~", "~.rudikopreset", "~" },
        { "~root/.ssh", "~root.ssh.rudikopreset", "~root/.ssh" },
        { "C:\\temp\\x", "Ctempx.rudikopreset", "C:\\temp\\x" },
        { "a\tb\x01"
          "c",
          "abc.rudikopreset", "a\tb\x01"
                              "c" },
        { juce::String::repeatedString ("x", 200), juce::String::repeatedString ("x", 128) + ".rudikopreset", juce::String::repeatedString ("x", 200) },
        { "", "", "" },
        { "   ", "", "" },
        { ":*?", "", "" },
        { "\"<>|/\\", "", "" },
        { "\x02\x03", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.quoted());
        // Clearing the folder each round means allFiles sees only what this case wrote.
        Library::presetsFolder().deleteRecursively();
        processor->presetName = "before";

        const auto file = Presets::saveUserPreset (processor->parameters, processor->presetName, c.typed);
        // The whole set of files under the home is compared, so a save that also wrote elsewhere,
        // for example through a path in the name, would fail.
        const auto expectedFiles = c.fileName.isEmpty() ? juce::StringArray() : juce::StringArray{ "Music/Bramblework/Rudiko/Presets/" + c.fileName };

        EXPECT_EQ (allFiles(), expectedFiles);
        if (c.fileName.isEmpty())
        {
            // A failed save returns a default-constructed File and leaves the name as it was.
            EXPECT_EQ (file, juce::File());
            EXPECT_EQ (processor->presetName, "before");
            continue;
        }
        EXPECT_EQ (file.getParentDirectory(), Library::presetsFolder());
        EXPECT_EQ (file.getFileName(), c.fileName);
        EXPECT_EQ (processor->presetName, c.presetName);
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), c.presetName);
    }
}

TEST_F (PresetsTest, LongMultiByteNamesAreCutToAFileNameTheSystemTakes)
{
    // One multi-byte character repeated 200 times, long enough that cutting by characters alone
    // could still exceed a byte limit.
    const auto typed = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 200);
    const auto file = Presets::saveUserPreset (processor->parameters, processor->presetName, typed);
    ASSERT_TRUE (file.existsAsFile());
    // The whole file name, extension included, must stay within 242 bytes, that is 255 minus 13.
    EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u - 13u);
    // Holding only the repeated character shows the cut fell between characters, never inside one.
    EXPECT_TRUE (file.getFileNameWithoutExtension().containsOnly (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))));
    // Only the file name is shortened; the preset name keeps the full typed text.
    EXPECT_EQ (processor->presetName, typed);
}

TEST_F (PresetsTest, SavingUnderAnExistingNameReplacesTheFile)
{
    param (*processor, "drive").setValueNotifyingHost (0.1f);
    const auto first = Presets::saveUserPreset (processor->parameters, processor->presetName, "Same");
    param (*processor, "drive").setValueNotifyingHost (0.9f);
    // The padded name trims to the same file name, so this save must replace the first file, not
    // add a second.
    const auto second = Presets::saveUserPreset (processor->parameters, processor->presetName, " Same ");
    EXPECT_EQ (first, second);
    EXPECT_EQ (Presets::userPresets().size(), 1);

    ASSERT_TRUE (Presets::loadFactory (processor->parameters, processor->presetName, 0));
    ASSERT_TRUE (Presets::loadUserPreset (processor->parameters, processor->presetName, second));
    // Reading back 0.9 shows the second save's content replaced the first.
    EXPECT_FLOAT_EQ (plain (*processor, "drive"), 0.9f);
}

TEST_F (PresetsTest, SavingUnderAFactoryNameWritesAUserFile)
{
    // Factory names are not reserved; the save writes an ordinary user file under that name.
    const auto file = Presets::saveUserPreset (processor->parameters, processor->presetName, "Snare Rise 3");
    EXPECT_EQ (file.getFileName(), "Snare Rise 3.rudikopreset");
    EXPECT_EQ (processor->presetName, "Snare Rise 3");
}

TEST_F (PresetsTest, AFailedSaveChangesNothingAndLeavesNoTemporaryFile)
{
    processor->presetName = "before";

    // A folder of files where the preset file would go cannot be replaced.
    const auto blocker = Library::presetsFolder().getChildFile ("Blocked.rudikopreset");
    // A directory holding a file sits where the preset file would go, so the save cannot replace
    // it.
    ASSERT_TRUE (blocker.createDirectory());
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").replaceWithText ("mine"));
    EXPECT_EQ (Presets::saveUserPreset (processor->parameters, processor->presetName, "Blocked"), juce::File());
    EXPECT_EQ (processor->presetName, "before");
    // The blocking directory and its content must remain, and no temporary file may be left beside
    // them.
    EXPECT_EQ (allFiles(), juce::StringArray{ "Music/Bramblework/Rudiko/Presets/Blocked.rudikopreset/keep.txt" });

    // A file where the presets folder should be: nothing can be written at all.
    Library::presetsFolder().deleteRecursively();
    // A plain file now sits where the presets folder should be, so no preset file can be written
    // under it.
    ASSERT_TRUE (Library::root().getChildFile ("Presets").replaceWithText ("not a folder"));
    EXPECT_EQ (Presets::saveUserPreset (processor->parameters, processor->presetName, "Anything"), juce::File());
    EXPECT_EQ (processor->presetName, "before");
    EXPECT_EQ (allFiles(), juce::StringArray{ "Music/Bramblework/Rudiko/Presets" });
    // Listing must also cope with the folder path being a file, returning nothing.
    EXPECT_TRUE (Presets::userPresets().isEmpty());
}

TEST_F (PresetsTest, LoadFailuresChangeNeitherParametersNorName)
{
    const auto folder = Library::presetsFolder();
    ASSERT_TRUE (folder.getChildFile ("folder.rudikopreset").createDirectory());
    // Refused inputs: a missing file, a directory, empty text, plain words, unclosed XML, a wrong
    // root tag, and a DTD entity defined in terms of itself. Also refused: 40000 Param elements,
    // two truncated start tags, 30000 levels of nesting, and a default File.
    std::vector<juce::File> bad{
        folder.getChildFile ("missing.rudikopreset"),
        folder.getChildFile ("folder.rudikopreset"),
        writePreset ("empty.rudikopreset", ""),
        writePreset ("text.rudikopreset", "just some words"),
        writePreset ("unclosed.rudikopreset", "<RudikoPreset name=\"x\"><Param id=\"drive\" value=\"1\"/>"),
        writePreset ("other.rudikopreset", "<RudikoState name=\"x\"><Param id=\"drive\" value=\"1\"/></RudikoState>"),
        writePreset ("dtd.rudikopreset", "<?xml version=\"1.0\"?>\n<!DOCTYPE RudikoPreset [<!ENTITY a \"&a;&a;\">]>\n<RudikoPreset name=\"&a;\"><Param id=\"drive\" value=\"1\"/></RudikoPreset>"),
        writePreset ("huge.rudikopreset", "<RudikoPreset name=\"huge\">" + juce::String::repeatedString ("<Param id=\"drive\" value=\"1\"/>", 40000) + "</RudikoPreset>"),
        writePreset ("cut-start-tag.rudikopreset", "<RudikoPreset name=\"x\""),
        writePreset ("cut-start-tag-declared.rudikopreset", "<?xml version=\"1.0\"?>\n<RudikoPreset name=\"x\" version=\"1.0.0\"  \n"),
        writePreset ("deep.rudikopreset", "<RudikoPreset name=\"x\">" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000) + "</RudikoPreset>"),
        juce::File(),
    };

    // An overlong encoding of a zero: not UTF-8, whatever a lenient reader would make of it.
    const char notUtf8[] = "<RudikoPreset name=\"x\xc0\x80\"><Param id=\"drive\" value=\"1\"/></RudikoPreset>";
    const auto overlong = folder.getChildFile ("not-utf8.rudikopreset");
    // The raw bytes are written directly, since building a juce::String would change them before
    // they reach the file.
    ASSERT_TRUE (overlong.replaceWithData (notUtf8, sizeof notUtf8 - 1));
    bad.push_back (overlong);

    const auto fifo = folder.getChildFile ("fifo.rudikopreset");
    // A named pipe with owner read and write permission; it is not a regular file, and loading it
    // must fail like the others.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    bad.push_back (fifo);

    // After a scramble, any partial write by a failed load would show in the bit comparison.
    scramble (*processor, 11);
    processor->presetName = "kept";
    const auto before = allBits (*processor);
    for (const auto& f : bad)
    {
        EXPECT_FALSE (Presets::loadUserPreset (processor->parameters, processor->presetName, f)) << f.getFileName();
        EXPECT_EQ (allBits (*processor), before) << f.getFileName();
        EXPECT_EQ (processor->presetName, "kept");
    }
}

TEST_F (PresetsTest, LoadReadsParamElementsByTheRules)
{
    struct Case
    {
        const char* what;
        // Each case is written to the same case.rudikopreset, replacing the previous one.
        juce::String xml;
        std::map<juce::String, float> expected; // the rest at defaults
        juce::String name;
    };
    // The expectations show tag names match in any case while ids and attribute names are
    // case-sensitive. Out-of-range values clamp and choices round to the nearest index. A missing
    // value reads as 0 and is then clamped, so filterStart lands on 20. nan and text give 0 while
    // inf gives width 2. Only direct Param children count, and the last duplicate wins.
    const Case cases[]{
        { "two parameters", R"(<RudikoPreset name="Two"><Param id="drive" value="0.8"/><Param id="length" value="4"/></RudikoPreset>)", { { "drive", 0.8f }, { "length", 4 } }, "Two" },
        { "tags ignore case", R"(<rudikopreset name="Lower"><PARAM id="crush" value="0.5"/><param id="gap" value="3"/></rudikopreset>)", { { "crush", 0.5f }, { "gap", 3 } }, "Lower" },
        { "out of range clamps", R"(<RudikoPreset name="Clamp"><Param id="filterEnd" value="100000"/><Param id="tune" value="-99"/><Param id="length" value="-5"/><Param id="lfoDest1" value="42"/></RudikoPreset>)", { { "filterEnd", 20000 }, { "tune", -12 }, { "length", 0 }, { "lfoDest1", 7 } }, "Clamp" },
        { "choice snaps to the nearest index", R"(<RudikoPreset name="Snap"><Param id="rateStart" value="2.6"/><Param id="pingPong" value="0.2"/></RudikoPreset>)", { { "rateStart", 3 }, { "pingPong", 0 } }, "Snap" },
        { "missing value is 0 in its own units", R"(<RudikoPreset name="Zero"><Param id="filterStart"/><Param id="volume"/><Param id="velEnd"/></RudikoPreset>)", { { "filterStart", 20 }, { "volume", 0 }, { "velEnd", 0 } }, "Zero" },
        { "unreadable numbers are 0", R"(<RudikoPreset name="Nan"><Param id="drive" value="nan"/><Param id="swing" value="abc"/><Param id="width" value="inf"/></RudikoPreset>)", { { "drive", 0 }, { "swing", 0 }, { "width", 2 } }, "Nan" },
        { "missing or unknown id is skipped", R"(<RudikoPreset name="Skip"><Param value="1"/><Param id="" value="1"/><Param id="nothing" value="1"/><Param id="Drive" value="1"/><Param ID="crush" value="1"/><Param id="accent" VALUE="1"/></RudikoPreset>)", { { "accent", 0 } }, "Skip" },
        { "other elements are ignored", R"(<RudikoPreset name="Other"><Knob id="drive" value="1"/><Param id="drive" value="0.25"><Param id="crush" value="1"/></Param></RudikoPreset>)", { { "drive", 0.25f } }, "Other" },
        { "later element wins", R"(<RudikoPreset name="Twice"><Param id="drive" value="0.1"/><Param id="drive" value="0.7"/></RudikoPreset>)", { { "drive", 0.7f } }, "Twice" },
        { "missing name falls back to the file name", R"(<RudikoPreset><Param id="drive" value="0.5"/></RudikoPreset>)", { { "drive", 0.5f } }, "case" },
        { "empty name stays empty", R"(<RudikoPreset name=""/>)", {}, "" },
        { "empty preset is all defaults", R"(<?xml version="1.0" encoding="UTF-8"?><RudikoPreset name="Empty" version="9"/>)", {}, "Empty" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writePreset ("case.rudikopreset", c.xml);
        scramble (*processor, 5);
        // Each case starts from the same scrambled state, so parameters missing from the XML must
        // be reset to defaults to match.
        ASSERT_TRUE (Presets::loadUserPreset (processor->parameters, processor->presetName, file));
        expectValues (*processor, c.expected);
        // With no name attribute the file name without its extension is used, here "case".
        EXPECT_EQ (processor->presetName, c.name);
    }
}

TEST_F (PresetsTest, UserPresetsAreListedInNaturalCaseInsensitiveOrder)
{
    const auto folder = Library::presetsFolder();
    // Only names ending in the preset extension count; "c.rudikopreset.bak" and "notes.txt" must
    // be skipped.
    for (const auto* n : { "b 10.rudikopreset", "B 9.rudikopreset", "a.rudikopreset", "notes.txt", "c.rudikopreset.bak" })
        ASSERT_TRUE (folder.getChildFile (n).create());
    // Creating the child also creates d.rudikopreset as a directory, which must not be listed, nor
    // the file inside it.
    ASSERT_TRUE (folder.getChildFile ("d.rudikopreset").getChildFile ("e.rudikopreset").create());

    juce::StringArray listed;
    for (const auto& f : Presets::userPresets())
        listed.add (f.getFileNameWithoutExtension());
    // Natural order puts 9 before 10, and ignoring case puts "B 9" between "a" and "b 10".
    EXPECT_EQ (listed, (juce::StringArray{ "a", "B 9", "b 10" }));
}

TEST_F (PresetsTest, NoUserPresetsWithoutAFolder)
{
    // With nothing saved yet the list is empty, not a failure.
    EXPECT_TRUE (Presets::userPresets().isEmpty());
    // The folder is expected to exist as a directory afterwards even though nothing was saved.
    EXPECT_TRUE (Library::presetsFolder().isDirectory());
}
