#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// Factory and user presets. A preset is sparse: loading one first returns every parameter to its
// default, then applies the values it lists. Everything here runs on the message thread and sees
// only the parameter state and the current preset name the caller keeps.
namespace Presets
{
// One listed value, in the parameter's own units (a choice index for a choice parameter).
struct Override
{
    const char* id;
    float value;
};

struct FactoryPreset
{
    const char* name;
    const Override* overrides; // applied in this order
    int numOverrides;

    const Override* begin() const noexcept { return overrides; }
    const Override* end() const noexcept { return overrides + numOverrides; }
};

inline constexpr int numFactory = 12;

// The factory presets in list order.
extern const std::array<FactoryPreset, numFactory> factory;

// Extension of user preset files, with its dot.
inline constexpr const char* presetExtension = ".rudikopreset";

// Root tag and format version of a user preset file.
inline constexpr const char* fileTag = "RudikoPreset";
inline constexpr const char* fileVersion = "1.0.0";

// Index into factory of the preset with exactly this name, or -1.
int findFactory (const juce::String& name);

// Every ranged parameter back to its default, notifying the host.
void resetToDefaults (juce::AudioProcessorValueTreeState& parameters);

// Defaults, then the entry's overrides; presetName becomes the entry's name.
// False, and nothing changed, when index is not a factory index.
bool loadFactory (juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, int index);

// Loads a user preset file; presetName becomes the name it carries (or the file's name). False,
// with neither parameters nor presetName changed, when the file
// is missing, too large, not XML, carries a DTD, or its root is not a preset.
bool loadUserPreset (juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, const juce::File& file);

// The file a preset of this name is saved to, always directly inside the presets folder, or an
// empty juce::File when the name leaves nothing usable for a file name.
juce::File fileForName (const juce::String& name);

// The current parameter values as a preset document called name.
std::unique_ptr<juce::XmlElement> createXml (const juce::AudioProcessorValueTreeState& parameters, const juce::String& name);

// Saves the current parameters under name (trimmed), replacing a preset file of the same name.
// On success presetName becomes the trimmed name and the written file is returned;
// on failure nothing changes and an empty juce::File is returned.
juce::File saveUserPreset (const juce::AudioProcessorValueTreeState& parameters, juce::String& presetName, const juce::String& name);

// The user preset files in natural, case-insensitive name order.
juce::Array<juce::File> userPresets();
} // namespace Presets
