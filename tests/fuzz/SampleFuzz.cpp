// Fuzz target: sample decoding. Every input goes to every registered format through an in-memory
// stream, so one corpus serves them all (a format refuses another's header within a few bytes).
#include "FuzzSupport.h"
#include "SampleDecoding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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
        const auto reader = SampleDecoding::createReader (*format, std::make_unique<juce::MemoryInputStream> (data, size, false));
        if (reader == nullptr)
            continue;

        const auto sample = SampleDecoding::decode (*reader);
        if (sample == nullptr)
            continue;

        // What is kept: two channels of equal length, at least two frames, at most the limit, at
        // a usable rate.
        const auto frames = sample->left.size();
        const bool sane = std::isfinite (sample->sampleRate) && sample->sampleRate > 0.0
                          && sample->right.size() == frames && frames >= 2
                          && static_cast<double> (frames) <= sample->sampleRate * SampleDecoding::maximumSeconds + 1.0;
        if (!sane)
            std::fprintf (stderr, "%s: %zu and %zu frames at %g Hz kept; reader now says %g Hz, %lld frames, %u channels, %u bits\n",
                          format->getFormatName().toRawUTF8(), frames, sample->right.size(), sample->sampleRate, reader->sampleRate,
                          static_cast<long long> (reader->lengthInSamples), reader->numChannels, reader->bitsPerSample);
        FuzzSupport::require (sane, "decoded sample out of bounds");
    }
    return 0;
}
