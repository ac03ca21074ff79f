#include "SampleDecoding.h"

#include <limits>
#include <new>

namespace SampleDecoding
{
std::unique_ptr<rk::SampleData> decode (juce::AudioFormatReader& reader)
{
    if (reader.lengthInSamples < 2 || !(reader.sampleRate > 0.0))
        return nullptr;

    const auto frames = juce::jmin (reader.lengthInSamples, static_cast<juce::int64> (reader.sampleRate * maximumSeconds));
    if (frames < 2 || frames > std::numeric_limits<int>::max())
        return nullptr;

    const int numFrames = static_cast<int> (frames);
    const int numChannels = juce::jmax (1, static_cast<int> (reader.numChannels));

    try
    {
        juce::AudioBuffer<float> buffer (numChannels, numFrames);
        if (!reader.read (&buffer, 0, numFrames, 0, true, true))
            return nullptr;

        auto data = std::make_unique<rk::SampleData>();
        data->left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + numFrames);
        const int second = numChannels >= 2 ? 1 : 0;
        data->right.assign (buffer.getReadPointer (second), buffer.getReadPointer (second) + numFrames);
        data->sampleRate = reader.sampleRate;
        return data;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::unique_ptr<rk::SampleData> decodeFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return nullptr;
    return decode (*reader);
}
} // namespace SampleDecoding
