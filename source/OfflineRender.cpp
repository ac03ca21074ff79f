/*
 * Renders the build-up offline into memory and writes it as a 24-bit stereo WAV. renderToLibrary
 * and renderToFile take the tempo, sample rate, settings and sample path from the processor, and
 * renderInto decodes the sample, calls renderBuildUp and then writeWav. renderBuildUp drives a
 * fresh Engine through runBlocks, which fills preallocated channels block by block and tracks the
 * last loud sample. endingOf then picks the length, and fadeOut tapers the tail. Library targets
 * are named by baseNameFor and barsOf, then made unique in the renders folder.
 */
#include "OfflineRender.h"

#include "Denormals.h"
#include "Engine.h"
#include "Library.h"
#include "PluginProcessor.h"
#include "Schedule.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <sys/stat.h>

namespace OfflineRender
{
namespace
{
    // The block length given to the engine's prepare and the step of runBlocks; only the last
    // block may be shorter.
    constexpr int blockSize = 512;
    // A sample above this in either channel counts as sound, about -80 dBFS.
    constexpr float loudThreshold = 0.0001f;
    constexpr int streamBufferBytes = 32768;
    // Progress is reported every 64 blocks, which is 32768 samples or about 0.68 s at 48 kHz.
    constexpr int progressEveryBlocks = 64;

    std::unique_ptr<float[]> zeroedChannel (int numSamples)
    {
        // The trailing () zeroes every float, and nothrow makes a failed allocation yield null
        // rather than throw.
        return std::unique_ptr<float[]> (new (std::nothrow) float[static_cast<size_t> (numSamples)]());
    }

    double limitedTempo (double bpm) noexcept
    {
        // The clamp bounds the roll's duration, and with it the buffer size computed from it.
        return juce::jlimit (20.0, 400.0, bpm);
    }

    void report (const StatusCallback& onStatus)
    {
        if (onStatus)
            onStatus (writeFailedMessage);
    }

    // Steps shared by both entries once the target and the bar count are known: read the processor
    // again, decode a private sample copy, render and write.
    bool renderInto (RudikoProcessor& processor,
                     const juce::File& target,
                     int bars,
                     const StatusCallback& onStatus,
                     const ProgressCallback& onProgress)
    {
        const double bpm = processor.hostTempo.load();
        const double sampleRate = processor.sampleRate;
        const rk::Settings settings = processor.readSettings(); // renderBuildUp clears its loop flag

        // A sample that can no longer be decoded leaves the synth snare alone, without a message.
        std::unique_ptr<rk::SampleData> sample;
        // Only an absolute stored path is tried; otherwise the render runs with no sample.
        if (juce::File::isAbsolutePath (processor.samplePath))
            sample = processor.readSample (juce::File (processor.samplePath));

        const Rendered rendered = renderBuildUp (settings, bars, bpm, sampleRate, sample.get(), onProgress);
        // A failed render returns a Rendered that writeWav rejects, so it is reported here like a
        // failed write.
        if (!writeWav (rendered, target))
        {
            report (onStatus);
            return false;
        }
        return true;
    }
} // namespace

juce::String baseNameFor (int bars, double bpm)
{
    // The tempo is rounded to the nearest integer, so 123.6 BPM gives "Rudiko 4 bar 124 bpm".
    return "Rudiko " + juce::String (bars) + " bar " + juce::String (static_cast<long long> (std::llround (bpm))) + " bpm";
}

juce::String fileNameFor (int bars, double bpm)
{
    return baseNameFor (bars, bpm) + ".wav";
}

bool existsButIsNotARegularFile (const juce::File& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symlink counts as not regular; a path lstat cannot read,
    // such as a missing one, returns false.
    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return !S_ISREG (info.st_mode);
}

int barsOf (const rk::Settings& settings) noexcept
{
    // The length index is clamped into lengthBars, so an out-of-range setting takes the first or
    // last entry.
    const int index = juce::jlimit (0, static_cast<int> (rk::lengthBars.size()) - 1, static_cast<int> (settings.roll.length));
    return rk::lengthBars[static_cast<size_t> (index)];
}

juce::File libraryTarget (const RudikoProcessor& processor, const char* extension)
{
    const juce::String name = baseNameFor (barsOf (processor.readSettings()), processor.hostTempo.load());
    const juce::File folder = Library::rendersFolder();
    // A missing renders folder yields an empty File, which callers treat as failure.
    if (!folder.isDirectory())
        return {};
    // A number is added when the name is taken, so an earlier render is never overwritten.
    return folder.getNonexistentChildFile (name, extension, false);
}

juce::File renderToLibrary (RudikoProcessor& processor, const StatusCallback& onStatus, const ProgressCallback& onProgress)
{
    const juce::File target = libraryTarget (processor);
    if (target == juce::File())
    {
        report (onStatus);
        return {};
    }

    if (!renderInto (processor, target, barsOf (processor.readSettings()), onStatus, onProgress))
        return {};
    return target;
}

bool renderToFile (RudikoProcessor& processor, const juce::File& target, const StatusCallback& onStatus, const ProgressCallback& onProgress)
{
    // The target goes straight to writeWav, which replaces an existing file there.
    return renderInto (processor, target, barsOf (processor.readSettings()), onStatus, onProgress);
}

Rendered renderBuildUp (const rk::Settings& settingsIn,
                        int bars,
                        double bpm,
                        double sampleRate,
                        const rk::SampleData* sample,
                        const ProgressCallback& onProgress)
{
    Rendered result;
    result.sampleRate = sampleRate;

    bpm = limitedTempo (bpm);
    // For 4 bars at 124 BPM this is 16 * 60 / 124, about 7.74 s.
    const double seconds = bars * 4 * 60.0 / bpm;
    // Eight extra seconds leave room for the tail: that roll at 48 kHz gets (7.74 + 8) * 48000,
    // about 755612 samples per channel.
    const double capacitySamples = (seconds + 8.0) * sampleRate;
    // The negated test also rejects a NaN sample rate.
    if (!(sampleRate > 0.0) || bars <= 0 || capacitySamples >= static_cast<double> (INT_MAX))
        return result;

    const int capacity = static_cast<int> (capacitySamples);
    result.left = zeroedChannel (capacity);
    result.right = zeroedChannel (capacity);
    std::unique_ptr<rk::Engine> engine (new (std::nothrow) rk::Engine());
    // Returning a fresh Rendered releases any channel that was allocated.
    if (!result.isValid() || engine == nullptr)
        return {};
    result.capacity = capacity;

    // The render should sound as playback does, and denormal tails would only cost time.
    rk::ScopedNoDenormals noDenormals;

    rk::Settings settings = settingsIn;
    // With looping cleared the roll ends and its tail can decay, which lets runBlocks stop.
    settings.loop = false;

    engine->prepare (sampleRate, blockSize);
    engine->stopAllVoices();
    engine->sample = sample;

    // The editor's play event: a latched roll from the first sample, the host not playing.
    const rk::Event start{ 0, true, 60, 1.0f, true };
    const rk::Transport transport{};
    // This flag makes the start event go to the first block only.
    bool first = true;

    const auto loop = runBlocks (
        result.left.get(), result.right.get(), capacity, static_cast<int> (seconds * sampleRate), static_cast<int> (0.5 * sampleRate), [&] (float* left, float* right, int numSamples)
        {
            engine->process (left, right, numSamples, settings, bpm, transport, first ? &start : nullptr, first ? 1 : 0);
            first = false;
            return engine->playing;
        },
        onProgress);

    const Ending ending = endingOf (loop.lastLoud, loop.position, seconds, sampleRate);
    // This caps the length at capacity, since endingOf can round the roll's end up past it.
    result.length = std::min (ending.length, capacity);
    fadeOut (result.left.get(), result.right.get(), result.length, std::min (ending.fadeSamples, result.length));
    return result;
}

bool writeWav (const Rendered& rendered, const juce::File& target)
{
    if (!rendered.isValid() || rendered.length <= 0 || target.isDirectory())
        return false;

    // The old file is deleted first because juce::FileOutputStream appends to an existing file.
    if (target.exists() && !target.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (target, streamBufferBytes);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rendered.sampleRate, juce::AudioChannelSet::stereo(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    float* channels[] = { rendered.left.get(), rendered.right.get() };
    // The buffer refers to the rendered channels without copying them.
    const juce::AudioBuffer<float> buffer (channels, 2, rendered.length);
    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, rendered.length);
    // At 24 bits, stereo data takes 6 bytes per frame, so 1000 frames need at least 6000 bytes in
    // the size check below.
    writer.reset(); // completes the header and flushes the stream

    // The stream's last flush reports nothing, so a full disk shows only in the file's size.
    return written && target.getSize() >= static_cast<juce::int64> (rendered.length) * 6;
}

BlockLoopResult runBlocks (float* left,
                           float* right,
                           int capacity,
                           int rollSamples,
                           int halfSecond,
                           const BlockRenderer& renderBlock,
                           const ProgressCallback& onProgress)
{
    BlockLoopResult result;
    int blocks = 0;

    while (result.position < capacity)
    {
        const int n = std::min (blockSize, capacity - result.position);
        float* blockLeft = left + result.position;
        float* blockRight = right + result.position;
        const bool rolling = renderBlock (blockLeft, blockRight, n);

        // The scan runs backwards, so the first loud sample it finds is the block's last; a silent
        // block leaves lastLoud unchanged.
        for (int i = n - 1; i >= 0; --i)
        {
            if (std::abs (blockLeft[i]) > loudThreshold || std::abs (blockRight[i]) > loudThreshold)
            {
                result.lastLoud = result.position + i;
                break;
            }
        }
        result.position += n;

        if (onProgress && ++blocks % progressEveryBlocks == 0)
            onProgress (rollSamples > 0 ? std::min (1.0, result.position / static_cast<double> (rollSamples)) : 1.0);

        // The loop stops only when the roll's length has passed, the renderer no longer reports
        // rolling, and silence has lasted longer than halfSecond. For example, with halfSecond
        // 24000, lastLoud 400000 and position 424448, the gap of 24448 ends it.
        const bool goOn = result.position <= rollSamples || rolling || result.position - result.lastLoud <= halfSecond;
        if (!goOn)
            break;
    }

    // A final 1.0 is sent even when fewer than 64 blocks ran.
    if (onProgress)
        onProgress (1.0);
    return result;
}

Ending endingOf (int lastLoud, int position, double seconds, double sampleRate) noexcept
{
    const int fade = static_cast<int> (0.05 * sampleRate);
    // The end falls 50 ms (2400 samples at 48 kHz) after the last loud sample, but never beyond
    // what was rendered.
    const int end = std::min (lastLoud + fade, position);
    const int rollEnd = static_cast<int> (std::ceil (seconds * sampleRate));

    Ending ending;
    // The file is never shorter than the roll. For example, with rollEnd 371613, lastLoud 500000
    // and position 500224, the end is 500224, and that 2400-sample fade applies because the tail
    // runs past the roll.
    ending.length = std::max (end, rollEnd);
    if (end > rollEnd)
        ending.fadeSamples = std::min (fade, ending.length);
    return ending;
}

void fadeOut (float* left, float* right, int length, int fadeSamples) noexcept
{
    // Nothing happens when the fade is empty or longer than the audio.
    if (fadeSamples <= 0 || fadeSamples > length)
        return;

    const int first = length - fadeSamples;
    for (int i = 0; i < fadeSamples; ++i)
    {
        // The gain falls linearly from 1 towards 0, so with 2400 fade samples the last one keeps
        // 1/2400.
        const float gain = static_cast<float> (1.0 - static_cast<double> (i) / fadeSamples);
        left[first + i] *= gain;
        right[first + i] *= gain;
    }
}
} // namespace OfflineRender
