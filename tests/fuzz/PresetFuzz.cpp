// Fuzz target: loading a user preset file.
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "Presets.h"

#include <cstddef>
#include <cstdint>

namespace
{
// The one call into the preset loader, so a change of its signature touches only this line.
bool loadPresetFile (RudikoProcessor& processor, const juce::File& file)
{
    return Presets::loadUserPreset (processor.parameters, processor.presetName, file);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = FuzzSupport::scratch().getChildFile (juce::String ("input") + Presets::presetExtension);
    FuzzSupport::require (file.replaceWithData (data, size), "could not write the input file");

    RudikoProcessor processor;
    loadPresetFile (processor, file);
    FuzzSupport::requireSaneParameters (processor);
    return 0;
}
