/*
 * Shared host-side helpers: they find the built VST3 bundle from a binary path fixed at build
 * time, scan it and create prepared instances, reach parameters by string ID through the wrapper's
 * hashed numeric IDs, and render audio block by block with timed MIDI and an optional scripted
 * play head. The remaining functions compare and measure rendered buffers, snapshot parameter
 * values, and move between the host's state block and the component state embedded in it. The
 * bundle is scanned only once per process, and render attaches the play head only for its own
 * duration.
 */
#include "HostedRudiko.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hosted
{
// Three parent hops climb from the binary to the bundle directory.
juce::File bundle()
{
    // <bundle>/Contents/<platform folder>/<binary>
    return juce::File (RUDIKO_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::OwnedArray<juce::PluginDescription> scanBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> create (int blockSize, double rate)
{
    // Scanning once is enough: every instance comes from the same bundle.
    static const auto description = []() -> std::unique_ptr<juce::PluginDescription>
    {
        auto types = scanBundle();
        if (types.isEmpty())
            return nullptr;
        return std::make_unique<juce::PluginDescription> (*types.getFirst());
    }();

    if (description == nullptr)
    {
        ADD_FAILURE() << "no plug-in class found in " << bundle().getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*description, rate, blockSize, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the host could not create an instance: " << error;
        return nullptr;
    }

    // Buses are enabled before prepareToPlay so the instance is prepared with its full output
    // layout.
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

juce::String vstParameterId (const juce::String& id)
{
    // The framework's VST3 client hashes the string ID and clears the top bit.
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}

// Linear scan returning the first parameter with the matching hashed ID, or null when none
// matches.
juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto wanted = vstParameterId (id);
    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

void set (juce::AudioPluginInstance& plugin, const juce::String& id, float normalised)
{
    auto* parameter = find (plugin, id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "the host has no parameter " << id;
        return;
    }
    parameter->setValue (normalised);
}

// Inverse of a skewed range: ((value - min) / (max - min))^skew, so value should lie within min
// and max. For example 60 Hz in 20 to 20000 with skew 0.25 gives (40 / 19980)^0.25, about 0.212.
float normalise (float value, float min, float max, float skew)
{
    return std::pow ((value - min) / (max - min), skew);
}

// Tempo and musical position are included only when set, so a play head can report no tempo at
// all.
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples (samples);
    if (bpm.has_value())
        info.setBpm (*bpm);
    info.setIsPlaying (playing);
    if (reportsPosition)
        info.setPpqPosition (ppq);
    return info;
}

// A stopped head freezes both counters. ppq advances by quarter notes elapsed, taking 120 bpm when
// none is set: 512 samples at 48000 Hz and 120 bpm add 0.0213.
void TestPlayHead::advance (int numSamples, double rate)
{
    if (!playing)
        return;
    samples += numSamples;
    ppq += static_cast<double> (numSamples) * bpm.value_or (120.0) / 60.0 / rate;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin,
                                 int numSamples,
                                 const std::vector<TimedMidi>& midi,
                                 const RenderOptions& options)
{
    // The block holds at least two channels and as many as the instance's wider side; only the
    // first two are copied out.
    const int channels = juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::AudioBuffer<float> block (channels, options.blockSize);
    juce::MidiBuffer blockMidi;

    plugin.setPlayHead (options.playHead);

    // The last block may be shorter: 1000 samples in blocks of 512 run as 512 then 488.
    for (int start = 0; start < numSamples; start += options.blockSize)
    {
        const int n = juce::jmin (options.blockSize, numSamples - start);
        // Checked at each block's start, so the host stops with the first block starting at or
        // after that sample.
        if (options.playHead != nullptr && options.stopHostAtSample >= 0 && start >= options.stopHostAtSample)
            options.playHead->playing = false;

        // Shrinks or regrows without reallocating, keeping the buffer's memory across blocks.
        block.setSize (channels, n, false, false, true);
        block.clear();
        blockMidi.clear();
        // Each event lands in the block containing its sample, at the offset within it; events
        // outside 0 to numSamples are never delivered.
        for (const auto& m : midi)
            if (m.sample >= start && m.sample < start + n)
                blockMidi.addEvent (m.message, m.sample - start);

        plugin.processBlock (block, blockMidi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);

        // Advanced after processing, so each block sees the position of its first sample.
        if (options.playHead != nullptr)
            options.playHead->advance (n, plugin.getSampleRate());
    }

    // Cleared because play heads passed in are usually locals of the caller.
    plugin.setPlayHead (nullptr);
    return out;
}

// Returns the first sample index where either channel differs; identical buffers of equal length
// give -1, and a matching prefix of unequal lengths gives the shorter length.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int n = juce::jmin (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return a.getNumSamples() == b.getNumSamples() ? -1 : n;
}

int firstNonZero (const juce::AudioBuffer<float>& buffer, int from)
{
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
            return i;
    return -1;
}

// Mean square over both channels and the range; the jmax guards an empty range, which yields 0.
double rms (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (buffer.getSample (c, i)) * buffer.getSample (c, i);
    return std::sqrt (sum / (2.0 * juce::jmax (1, to - from)));
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// Reads the XML the host writes and decodes the base64 text of its IComponent child; unparsable
// data or no such child gives an empty block.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostStateBlock)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostStateBlock.getData(), static_cast<int> (hostStateBlock.getSize())))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// Builds the same XML shape componentState reads, so the two functions round-trip a component
// block.
juce::MemoryBlock wrapAsHostState (const juce::MemoryBlock& componentBlock)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentBlock.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace hosted
