#include "Library.h"
#include "PluginProcessor.h"
#include "SampleDecoding.h"

namespace
{
constexpr float audibleLevelDb = -40.0f;
} // namespace

std::unique_ptr<rk::SampleData> RudikoProcessor::readSample (const juce::File& file) const
{
    return SampleDecoding::decodeFile (const_cast<juce::AudioFormatManager&> (formatManager), file);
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
                       slot = nullptr;
                   });
}
