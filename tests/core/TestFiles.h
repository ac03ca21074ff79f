#pragma once

#include "../common/Scratch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Scratch files for tests: a fresh folder per fixture, removed afterwards.
using rudikotest::ScratchFolder;

// Writes a float WAV whose sample at frame i of channel c is value (c, i).
inline bool writeWav (
    const juce::File& file, int channels, int frames, double rate,
    std::function<float (int, int)> value = [] (int c, int i)
    {
        return 0.001f * static_cast<float> (c + 1) * static_cast<float> (i % 100);
    })
{
    file.deleteFile();
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, value (c, i));

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
