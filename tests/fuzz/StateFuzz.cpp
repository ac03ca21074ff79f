// Fuzz target: plug-in state restore, with the bytes a host hands back from a project.
#include "FuzzSupport.h"
#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    // A fresh processor per input, so a finding replays alone.
    RudikoProcessor processor;
    processor.setStateInformation (data, static_cast<int> (size));
    FuzzSupport::requireSaneParameters (processor);

    // Whatever was accepted must save and restore again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    RudikoProcessor second;
    second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    FuzzSupport::requireSaneParameters (second);
    return 0;
}
