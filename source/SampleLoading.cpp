#include "Library.h"
#include "PluginProcessor.h"

#include <limits>
#include <new>

namespace
{
constexpr double maximumSeconds = 20.0;
constexpr float audibleLevelDb = -40.0f;
} // namespace

std::unique_ptr<rk::SampleData> RudikoProcessor::readSample (const juce::File& file) const
{
    std::unique_ptr<juce::AudioFormatReader> reader (const_cast<juce::AudioFormatManager&> (formatManager).createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples < 2 || !(reader->sampleRate > 0.0))
        return nullptr;

    const auto frames = juce::jmin (reader->lengthInSamples, static_cast<juce::int64> (reader->sampleRate * maximumSeconds));
    if (frames < 2 || frames > std::numeric_limits<int>::max())
        return nullptr;

    const int numFrames = static_cast<int> (frames);
    const int numChannels = juce::jmax (1, static_cast<int> (reader->numChannels));

    // A damaged header can claim an absurd size; that is a file we can't read, not a crash.
    try
    {
        juce::AudioBuffer<float> buffer (numChannels, numFrames);
        if (!reader->read (&buffer, 0, numFrames, 0, true, true))
            return nullptr;

        auto data = std::make_unique<rk::SampleData>();
        data->left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + numFrames);
        const int second = numChannels >= 2 ? 1 : 0;
        data->right.assign (buffer.getReadPointer (second), buffer.getReadPointer (second) + numFrames);
        data->sampleRate = reader->sampleRate;
        return data;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool RudikoProcessor::loadSample (const juce::File& file, bool importToLibrary)
{
    auto data = readSample (file);
    if (data == nullptr)
        return false;

    auto path = file.getFullPathName();
    if (importToLibrary)
    {
        const auto copy = Library::importSample (file);
        if (copy.getFullPathName().isNotEmpty() && copy.existsAsFile())
            path = copy.getFullPathName();
    }
    samplePath = path;

    // The flag goes down before the pointer goes up, so the audio thread ends with this sample.
    sampleClearRequested.store (false);
    delete pendingSample.exchange (data.release());

    auto* level = parameters.getParameter (ParamId::sampleLevel);
    if (level->convertFrom0to1 (level->getValue()) < audibleLevelDb)
        level->setValueNotifyingHost (level->convertTo0to1 (0.0f));

    ++sampleVersion;
    return true;
}

void RudikoProcessor::clearSample()
{
    samplePath = {};
    delete pendingSample.exchange (nullptr);
    sampleClearRequested.store (true);
    ++sampleVersion;
}

void RudikoProcessor::takeSampleHandOver() noexcept
{
    // With the retire ring full the change waits for the timer to make room: the audio thread
    // never frees a sample, and the request stays pending (a newer load replaces it as usual).
    if (currentSample != nullptr && retiredSamples.getFreeSpace() == 0)
        return;

    auto* incoming = pendingSample.exchange (nullptr);
    const bool clear = sampleClearRequested.exchange (false);
    if (incoming == nullptr && !clear)
        return;

    engine.stopAllVoices();
    engine.sample = incoming;

    if (currentSample != nullptr)
    {
        const auto scope = retiredSamples.write (1);
        jassert (scope.blockSize1 == 1);
        if (scope.blockSize1 > 0)
            retiredSlotsData[static_cast<size_t> (scope.startIndex1)] = currentSample;
    }
    currentSample = incoming;
}

void RudikoProcessor::freeRetiredSamples()
{
    const auto scope = retiredSamples.read (retiredSamples.getNumReady());
    scope.forEach ([this] (int index)
                   {
        auto& slot = retiredSlotsData[static_cast<size_t> (index)];
        delete slot;
        slot = nullptr; });
}
