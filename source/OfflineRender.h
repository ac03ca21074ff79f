#pragma once

#include "SampleData.h"
#include "Settings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class RudikoProcessor;

// Renders the current build-up offline into a 24-bit stereo WAV file, with a private engine.
// Everything here runs on the message thread (or a tool's main thread) and blocks until done;
// the processor's own engine and voices are never touched.
namespace OfflineRender
{
// Receives the one message a failed render reports.
using StatusCallback = std::function<void (const juce::String&)>;

// Receives the share of the roll rendered so far, 0..1, a few times per second of audio.
using ProgressCallback = std::function<void (double)>;

inline constexpr const char* writeFailedMessage = "Couldn't write the audio file";

// "Rudiko <bars> bar <tempo> bpm", the tempo rounded to the nearest integer: the name of every
// file rendered from the build-up, before its extension.
juce::String baseNameFor (int bars, double bpm);

// baseNameFor + ".wav".
juce::String fileNameFor (int bars, double bpm);

// Roll length in bars of a snapshot's length choice (1, 2, 4, 8 or 16).
int barsOf (const rk::Settings& settings) noexcept;

// The numbered file a render into the renders folder would write now ("Rudiko 4 bar 124
// bpm.wav", then "...bpm2.wav"), or an empty juce::File when the folder cannot be made.
// The MIDI export asks for ".mid".
juce::File libraryTarget (const RudikoProcessor& processor, const char* extension = ".wav");

// Whether path names an existing file system entry that is not a plain file (a folder, FIFO,
// device, socket or symbolic link): no render or export ever writes over one of those.
bool existsButIsNotARegularFile (const juce::File& path);

// The editor's render: a new file in the library's renders folder, numbered "... bpm2.wav",
// "... bpm3.wav" when the name is taken, so nothing is ever overwritten. Returns the file, or an
// empty juce::File after calling onStatus (when set) with writeFailedMessage.
juce::File renderToLibrary (RudikoProcessor& processor,
                            const StatusCallback& onStatus,
                            const ProgressCallback& onProgress = {});

// The same render into an explicit file, which it replaces. Returns false after calling onStatus
// (when set) with writeFailedMessage when the file cannot be written.
bool renderToFile (RudikoProcessor& processor,
                   const juce::File& target,
                   const StatusCallback& onStatus = {},
                   const ProgressCallback& onProgress = {});

// A rendered build-up in memory: two channels of `length` samples (`capacity` allocated).
struct Rendered
{
    std::unique_ptr<float[]> left, right;
    int capacity = 0;
    int length = 0;
    double sampleRate = 48000.0;

    bool isValid() const noexcept { return left != nullptr && right != nullptr; }
};

// Renders the build-up of settings at bpm (beats per minute, limited to 20..400) and sampleRate
// (Hz) as a roll started by the editor's play event; the loop flag is ignored. Sample is not owned
// and may be null. An invalid result means the buffer could not be allocated.
Rendered renderBuildUp (const rk::Settings& settings,
                        int bars,
                        double bpm,
                        double sampleRate,
                        const rk::SampleData* sample,
                        const ProgressCallback& onProgress = {});

// Writes the first rendered.length samples as a 24-bit stereo WAV, replacing any file at target.
bool writeWav (const Rendered& rendered, const juce::File& target);

// Renders one block of numSamples into both channels; returns whether a roll is still in progress.
using BlockRenderer = std::function<bool (float* left, float* right, int numSamples)>;

struct BlockLoopResult
{
    int position = 0; // samples rendered
    int lastLoud = 0; // index of the last sample above 0.0001 in either channel
};

// The render's block loop, apart from the engine: blocks of at most 512 samples go on while the
// buffer has room and the roll isn't over, a roll is in progress, or the last loud sample lies
// less than half a second back. All counts in samples.
BlockLoopResult runBlocks (float* left,
                           float* right,
                           int capacity,
                           int rollSamples,
                           int halfSecond,
                           const BlockRenderer& renderBlock,
                           const ProgressCallback& onProgress = {});

struct Ending
{
    int length = 0;      // samples the file keeps
    int fadeSamples = 0; // linear fade over the last this many of them, 0 = none
};

// Where a render ends: 50 ms past the last loud sample (at most the rendered position) but never
// before the roll's end, with a 50 ms fade only when the sound rings on past the roll.
Ending endingOf (int lastLoud, int position, double seconds, double sampleRate) noexcept;

// Multiplies the last fadeSamples of the first length samples by 1 - i / fadeSamples.
void fadeOut (float* left, float* right, int length, int fadeSamples) noexcept;
} // namespace OfflineRender
