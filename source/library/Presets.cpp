/*
 * Keeps the factory presets as sparse tables of parameter overrides and loads, saves and lists
 * user presets stored as XML files in the library's presets folder. Every load first returns all
 * ranged parameters to their defaults and then applies the listed values through setPlain, so
 * nothing from the previous preset survives. User files are checked as plain, small files and
 * parsed only through SafeXml before any parameter changes. Saving writes a randomly named
 * temporary beside the target and moves it over the target, so a failure never leaves a
 * half-written preset.
 */
#include "Presets.h"

#include "Library.h"
#include "ParameterIds.h"
#include "SafeXml.h"

#include <cmath>
#include <sys/stat.h>

namespace Presets
{
namespace
{
    using namespace ParamId;

    // Each table lists plain values in the parameter's own units, applied top to bottom after the
    // defaults; a parameter not listed keeps its default.
    constexpr Override rise2[]{
        { length, 3 },
        { rateStart, 2 },
        { model, 1 },
        { tune, 2 },
        { filterStart, 120 },
        { filterEnd, 2500 },
        { lfoShape, 1 },
        { lfoRate, 8 },
        { lfoDepth1, 0.25f },
        { lfoRise, 0.5f },
        { reverbMix, 0.12f },
        { fxRise, 0.6f },
        { drive, 0.3f },
        { pitchRise, 7 },
        { gap, 2 }
    };
    constexpr Override rise3[]{
        { model, 5 },
        { length, 3 },
        { rateEnd, 4 },
        { filterType, 0 },
        { filterStart, 1800 },
        { filterEnd, 12000 },
        { reverbSize, 0.9f },
        { reverbMix, 0.3f },
        { fxRise, 0.5f },
        { delayMix, 0.15f },
        { pitchRise, 3 },
        { velStart, 0.25f },
        { humanize, 0.25f },
        { swing, 0.3f }
    };
    constexpr Override rise4[]{
        { length, 3 },
        { rateEnd, 8 },
        { pitchRise, 12 },
        { pitchCurve, 0.8f },
        { filterStart, 80 },
        { filterEnd, 3000 },
        { reverbMix, 0.2f },
        { fxRise, 0.8f },
        { width, 1.4f },
        { drive, 0.35f },
        { gap, 2 }
    };
    constexpr Override rise5[]{
        { rateStart, 4 },
        { rateEnd, 4 },
        { lfoShape, 4 },
        { lfoRate, 7 },
        { lfoDest1, 2 },
        { lfoDepth1, 0.9f },
        { lfoDest2, 1 },
        { lfoDepth2, 0.35f },
        { lfoRise, 0.7f },
        { filterType, 0 },
        { filterStart, 900 },
        { filterEnd, 14000 },
        { filterRes, 0.35f },
        { delayMix, 0.15f }
    };
    constexpr Override rise6[]{
        { model, 1 },
        { crush, 0.45f },
        { drive, 0.5f },
        { filterType, 2 },
        { filterStart, 400 },
        { filterEnd, 3000 },
        { filterRes, 0.5f },
        { rateStart, 2 }
    };
    constexpr Override rise7[]{
        { tune, -2 },
        { rateStart, 2 },
        { rateEnd, 4 },
        { swing, 0.55f },
        { humanize, 0.3f },
        { accent, 0.6f },
        { reverbMix, 0.14f }
    };
    constexpr Override rise8[]{
        { rateMode, 1 },
        { length, 4 },
        { rateStart, 0 },
        { rateEnd, 8 },
        { rateCurve, 0.65f },
        { pitchRise, 12 },
        { filterStart, 40 },
        { filterEnd, 1800 },
        { fxRise, 0.7f }
    };
    constexpr Override rise9[]{
        { lfoDest1, 3 },
        { lfoDepth1, 0.8f },
        { lfoRate, 4 },
        { lfoDest2, 4 },
        { lfoDepth2, 0.08f },
        { lfoRise, 0.8f },
        { spread, 0 },
        { delayMix, 0.12f }
    };
    constexpr Override clap1[]{
        { model, 2 },
        { rateStart, 2 },
        { spread, 0.6f },
        { reverbMix, 0.2f },
        { delayTime, 3 },
        { delayMix, 0.12f },
        { pitchRise, 4 }
    };
    constexpr Override rim1[]{
        { model, 3 },
        { length, 1 },
        { rateStart, 4 },
        { rateEnd, 7 },
        { lfoDest1, 2 },
        { lfoDepth1, 0.6f },
        { lfoShape, 4 },
        { lfoRate, 8 },
        { filterType, 0 },
        { filterStart, 3000 },
        { filterEnd, 16000 }
    };
    constexpr Override noise1[]{
        { model, 4 },
        { length, 4 },
        { rateMode, 1 },
        { color, 0.7f },
        { decay, 0.6f },
        { filterStart, 200 },
        { filterEnd, 6000 },
        { filterRes, 0.4f },
        { reverbMix, 0.25f },
        { fxRise, 0.7f },
        { lfoRate, 4 },
        { lfoDepth1, 0.2f },
        { lfoRise, 0.6f }
    };

    // Takes the count from the array's type, so numOverrides always matches the table's length.
    template <size_t n>
    constexpr FactoryPreset entry (const char* name, const Override (&overrides)[n])
    {
        return { name, overrides, static_cast<int> (n) };
    }

    // A real preset is a few kilobytes; anything far larger is not one and is not read whole.
    constexpr juce::int64 maxPresetFileBytes = 1 << 20;

    // Longest file-name stem, in UTF-8 bytes, that leaves room for the extension and the
    // temporary file's ".xxxxxxxx.tmp" within a 255-byte file name.
    constexpr size_t maxStemBytes = 255 - 13 - 13;

    // Visits the processor's parameters in its own order and skips any that are not ranged, so
    // plain parameters are neither reset nor saved.
    template <typename Fn>
    void forEachRanged (const juce::AudioProcessorValueTreeState& parameters, Fn&& fn)
    {
        for (auto* p : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                fn (*ranged);
    }

    // An id the processor does not know is skipped, so a file naming parameters that no longer
    // exist still loads the rest.
    void setPlain (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, double value)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            return;

        // NaN would pass the range clamp unchanged; an unreadable number counts as 0.
        if (std::isnan (value))
            value = 0.0;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
    }

    // Keeps characters from space upward except DEL; tabs, newlines and other control codes are
    // dropped, so "A\tB" becomes "AB".
    juce::String withoutControlCharacters (const juce::String& s)
    {
        juce::String out;
        out.preallocateBytes (s.getNumBytesAsUTF8());
        for (auto c : s)
            if (c >= 0x20 && c != 0x7f)
                out += juce::String::charToString (c);
        return out;
    }

    // A free name beside target that no preset listing matches.
    juce::File temporaryFor (const juce::File& target)
    {
        if (target == juce::File())
            return {};
        // Up to 100 random names are tried; each ends in ".tmp", so the "*.rudikopreset" listing
        // never shows a leftover temporary. The dot, up to eight hex digits and ".tmp" come to at
        // most 13 bytes, the figure used in maxStemBytes.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp";
            const auto f = Library::fileIn (target.getParentDirectory(), name);
            if (f != juce::File() && !f.exists())
                return f;
        }
        return {};
    }

    // Drops whole characters from the end, so a multi-byte character is never split; with maxBytes
    // 229, a 231-byte stem ending in a two-byte character loses just that character.
    juce::String fitToBytes (juce::String s, size_t maxBytes)
    {
        while (s.getNumBytesAsUTF8() > maxBytes)
            s = s.dropLastCharacters (1);
        return s;
    }
} // namespace

// The first entry has no overrides, so loading it gives exactly the parameter defaults.
const std::array<FactoryPreset, numFactory> factory{
    FactoryPreset{ "Snare Rise 1", nullptr, 0 },
    entry ("Snare Rise 2", rise2),
    entry ("Snare Rise 3", rise3),
    entry ("Snare Rise 4", rise4),
    entry ("Snare Rise 5", rise5),
    entry ("Snare Rise 6", rise6),
    entry ("Snare Rise 7", rise7),
    entry ("Snare Rise 8", rise8),
    entry ("Snare Rise 9", rise9),
    entry ("Clap Rise 1", clap1),
    entry ("Rim Rise 1", rim1),
    entry ("Noise Rise 1", noise1)
};

// Compares exactly and case-sensitively; the first matching entry wins.
int findFactory (const juce::String& name)
{
    for (int i = 0; i < numFactory; ++i)
        if (name == factory[static_cast<size_t> (i)].name)
            return i;
    return -1;
}

void resetToDefaults (juce::AudioProcessorValueTreeState& parameters)
{
    forEachRanged (parameters, [] (juce::RangedAudioParameter& p)
                   {
                       p.setValueNotifyingHost (p.getDefaultValue());
                   });
}

// The index is checked before anything is touched, so a bad index leaves parameters and presetName
// unchanged.
bool loadFactory (juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, int index)
{
    if (index < 0 || index >= numFactory)
        return false;

    const auto& preset = factory[static_cast<size_t> (index)];
    // The reset must come first: the overrides are sparse, and without it values from the previous
    // preset would stay in place.
    resetToDefaults (parameters);
    for (const auto& o : preset)
        setPlain (parameters, o.id, o.value);
    presetName = preset.name;
    return true;
}

bool loadUserPreset (juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, const juce::File& file)
{
    // Only a plain file: reading a FIFO or a device would never end.
    struct stat info
    {
    };
    // stat on the raw path rejects anything that is not a regular file, such as a FIFO, before the
    // size check and before any read.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode)
        || file.getSize() > maxPresetFileBytes)
        return false;

    // Parsed from text, so the parser has no way to open other files.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return false;
    // parseUtf8 returns null for data that is empty, not strict UTF-8, holds a DOCTYPE, does not
    // end in '>' or nests too deeply.
    const auto xml = SafeXml::parseUtf8 (bytes.getData(), bytes.getSize());
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (fileTag))
        return false;

    // Parameters are reset only after the file has been read and its root checked, so every
    // earlier failure leaves them untouched. Children not named Param are ignored, and a Param
    // without a value attribute sets its parameter to 0.
    resetToDefaults (parameters);
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Param"))
            setPlain (parameters, child->getStringAttribute ("id"), child->getDoubleAttribute ("value", 0.0));

    // A name attribute that is present but empty is used as it stands, giving an empty presetName.
    presetName = xml->hasAttribute ("name") ? xml->getStringAttribute ("name")
                                            : file.getFileNameWithoutExtension();
    return true;
}

// Each step can only shorten the name, and an empty result gives an empty juce::File, which
// saveUserPreset treats as failure.
juce::File fileForName (const juce::String& name)
{
    // createLegalFileName drops path separators; control characters go too, and the stem is cut
    // to what a file system takes, so a name can only ever become one file in the presets folder.
    const auto stem = fitToBytes (withoutControlCharacters (juce::File::createLegalFileName (name.trim())), maxStemBytes);
    if (stem.isEmpty())
        return {};
    return Library::fileIn (Library::presetsFolder(), stem + presetExtension);
}

// Writes one Param per ranged parameter holding its plain, unnormalised value, the same units
// loadUserPreset feeds to setPlain.
std::unique_ptr<juce::XmlElement> createXml (const juce::AudioProcessorValueTreeState& parameters, const juce::String& name)
{
    auto xml = std::make_unique<juce::XmlElement> (fileTag);
    xml->setAttribute ("name", name);
    xml->setAttribute ("version", fileVersion);

    forEachRanged (parameters, [&] (juce::RangedAudioParameter& p)
                   {
                       auto* param = xml->createNewChildElement ("Param");
                       param->setAttribute ("id", p.getParameterID());
                       // Written as a double, whose text reads back as the same float.
                       param->setAttribute ("value", static_cast<double> (p.convertFrom0to1 (p.getValue())));
                   });
    return xml;
}

juce::File saveUserPreset (const juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, const juce::String& name)
{
    const auto trimmed = name.trim();
    // Both the target and a free temporary name must exist before anything is written; either one
    // missing makes the save fail with no file touched.
    const auto file = fileForName (trimmed);
    const auto temporary = temporaryFor (file);
    if (file == juce::File() || temporary == juce::File())
        return {};

    // Written beside the target and moved over it, so an existing preset is never left half
    // written; the temporary is removed when anything fails. (XmlElement::writeTo (File) would
    // name its temporary with getChildFile, which takes a leading '~' as a home folder.)
    juce::TemporaryFile temp (file, temporary);
    {
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return {};
        // The document records the trimmed name, so it reloads under the name the user typed, not
        // the cleaned file stem.
        createXml (parameters, trimmed)->writeTo (out);
        out.flush();
        // A flush or write failure returns early, and the TemporaryFile then deletes the partial
        // temporary instead of moving it over the preset.
        if (out.getStatus().failed())
            return {};
    }
    if (!temp.overwriteTargetFileWithTemporary())
        return {};

    // presetName changes only after the move succeeded, keeping the promise that a failed save
    // changes nothing.
    presetName = trimmed;
    return file;
}

juce::Array<juce::File> userPresets()
{
    // Only the preset extension is matched, so temporaries and other files in the folder are never
    // listed.
    return Library::sortedFiles (Library::presetsFolder(), juce::String ("*") + presetExtension);
}
} // namespace Presets
