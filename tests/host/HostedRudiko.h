#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

// Rudiko as a host sees it: the built bundle loaded through JUCE's VST3 hosting, never our classes.
// Everything here runs on the test's main thread, which is the message thread.
namespace hosted
{
constexpr double sampleRate = 48000.0;

// The bundle folder Rudiko.vst3 that the build produced.
juce::File bundle();

// Every class the bundle's factory offers as an audio plug-in.
juce::OwnedArray<juce::PluginDescription> scanBundle();

// A new instance, prepared for playback at the given rate and block size; null when loading fails
// (the reason is added to the test's failure messages).
std::unique_ptr<juce::AudioPluginInstance> create (int blockSize = 512, double rate = sampleRate);

// The hosted parameter behind one of our string IDs, found by the VST3 parameter ID that the
// framework's client derives from it; null when the host has no such parameter.
juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const juce::String& id);

// The VST3 parameter ID the framework's client gives a parameter with this string ID.
juce::String vstParameterId (const juce::String& id);

// Sets a hosted parameter by its normalised value, as automation would.
void set (juce::AudioPluginInstance& plugin, const juce::String& id, float normalised);

// Normalised position of a plain value on a plain skewed range (value − min) / (max − min) ^ skew.
float normalise (float value, float min, float max, float skew = 1.0f);

// A host transport: tempo and position at the first sample of each block, advanced per block.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool playing = false;
    bool reportsPosition = true;
    double ppq = 0.0;
    juce::int64 samples = 0;

    juce::Optional<PositionInfo> getPosition() const override;

    // Moves the transport on by one block, when it is playing.
    void advance (int numSamples, double rate);
};

// One MIDI message at an absolute sample position of a render.
struct TimedMidi
{
    int sample = 0;
    juce::MidiMessage message;
};

// What changes the transport during a render: from the given sample on, the host is stopped.
struct RenderOptions
{
    int blockSize = 512;
    TestPlayHead* playHead = nullptr;
    int stopHostAtSample = -1; // the first block starting at or after it sees a stopped host
};

// Renders numSamples stereo samples block by block, handing every message to the block that holds it.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 int numSamples,
                                 const std::vector<TimedMidi>& midi,
                                 const RenderOptions& options = {});

// First sample at which two renders differ in either channel, or -1 when they are identical.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// First sample from `from` on with a non-zero value in either channel, or -1.
int firstNonZero (const juce::AudioBuffer<float>& buffer, int from = 0);

// Root-mean-square over both channels of samples [from, to).
double rms (const juce::AudioBuffer<float>& buffer, int from, int to);

// Every hosted parameter's normalised value, in host order.
std::vector<float> parameterValues (juce::AudioPluginInstance& plugin);

// The host's state block, and the plug-in's own block inside it (what the plug-in's component wrote).
juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin);
juce::MemoryBlock componentState (const juce::MemoryBlock& hostStateBlock);

// Wraps a block as the plug-in's component state in the host's state format, as a project would hold it.
juce::MemoryBlock wrapAsHostState (const juce::MemoryBlock& componentBlock);
} // namespace hosted
