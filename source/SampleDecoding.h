#pragma once

#include "SampleData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Turning outside audio files into samples. Files come from users, projects and drops, so a
// header may claim anything: decoding keeps time and memory bounded by what is kept (two channels
// of at most 20 seconds) and ends in a null pointer, never a hang. Any non-audio thread.
namespace SampleDecoding
{
inline constexpr double maximumSeconds = 20.0;

// Channel 0 and channel 1 (channel 0 twice for a one-channel file) of at most the first
// maximumSeconds of what the reader delivers; null when there is less than two frames of it.
std::unique_ptr<rk::SampleData> decode (juce::AudioFormatReader& reader);

// A reader of the stream in this format, or null. RIFF (WAV) and AIFF streams whose metadata
// chunks claim more bytes than the stream holds are refused first: the framework's readers
// allocate what such a chunk claims.
std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream);

// Opens a regular file with one of the formats and decodes it; null on any failure.
std::unique_ptr<rk::SampleData> decodeFile (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace SampleDecoding
