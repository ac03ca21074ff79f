// Fuzz target: sample decoding. Every input goes to every registered format through an in-memory
// stream, so one corpus serves them all (a format refuses another's header within a few bytes).
#include "FuzzSupport.h"
#include "SampleDecoding.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    return manager;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    formats().registerBasicFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (int i = 0; i < formats().getNumKnownFormats(); ++i)
    {
        auto* format = formats().getKnownFormat (i);
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        if (reader == nullptr)
            continue;

        const auto sample = SampleDecoding::decode (*reader);
        if (sample == nullptr)
            continue;

        // What is kept: two channels of equal length, at least two frames, at most the limit.
        FuzzSupport::require (sample->sampleRate > 0.0, "sample rate not positive");
        FuzzSupport::require (sample->left.size() == sample->right.size(), "channels of different length");
        FuzzSupport::require (sample->left.size() >= 2, "fewer than two frames");
        FuzzSupport::require (static_cast<double> (sample->left.size()) <= sample->sampleRate * SampleDecoding::maximumSeconds + 1.0,
                              "longer than the limit");
    }
    return 0;
}
