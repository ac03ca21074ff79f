// Writes the fuzz targets' seed corpus: real states and presets, tiny valid audio files of every
// registered format, and a few damaged ones. Usage: rudiko_fuzz_seeds <corpus folder>
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "Presets.h"

#include <cstdio>
#include <functional>

namespace
{
// Folder the seeds go into. main sets it once before the first save, and save puts each seed in a
// subfolder named after its target.
juce::File corpus;

// Writes name under corpus/target, creating the subfolder first. It returns false if either step
// fails, so main can report the failure and still write the rest.
bool save (const juce::String& target, const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = corpus.getChildFile (target).getChildFile (name);
    return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.getData(), bytes.getSize());
}

// Gives the first size bytes of the block, or the whole block when size is larger, so every
// truncated seed stays within the source data.
juce::MemoryBlock cut (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize()));
}

// getStateInformation is not const, hence the cast. The bytes are what a host would store for this
// processor.
juce::MemoryBlock stateOf (const RudikoProcessor& processor)
{
    juce::MemoryBlock block;
    const_cast<RudikoProcessor&> (processor).getStateInformation (block);
    return block;
}

// Wraps hand-built XML in the same binary framing as the real state, which is why getXmlFromBinary
// can read the default state back below.
juce::MemoryBlock stateOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Preset seeds are plain XML text rather than the binary framing, so the element is written out as
// a text document.
juce::MemoryBlock textOf (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out);
    return out.getMemoryBlock();
}

// A short decaying tone, so the codecs have something to encode.
juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int bits, double rate, int frames, int quality = 0)
{
    // Each sample is 0.5·e^(−0.02i)·sin(0.3·i·(c+1)). Channel c runs at c+1 times the base
    // frequency, and by frame 50 the envelope has fallen to about 0.18.
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.5f * std::exp (-0.02f * static_cast<float> (i)) * std::sin (0.3f * static_cast<float> (i * (c + 1))));

    juce::MemoryBlock block;
    {
        // The stream writes into block from its start. The writer takes ownership of the stream
        // when it is created, so the stream is deleted here only on the failure branch.
        auto* stream = new juce::MemoryOutputStream (block, false);
        // A bit depth of 32 makes the float WAV seed below. quality matters only to formats that
        // use it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, static_cast<unsigned int> (channels), bits, {}, quality));
        // A format that refuses these settings gives an empty seed, not an abort.
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        // The writer is destroyed when the inner scope ends, which completes the file in block
        // before the block is returned.
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return block;
}

// Overwrites four bytes with a little- or big-endian value, where a header field sits.
juce::MemoryBlock patch (juce::MemoryBlock bytes, size_t offset, juce::uint32 value, bool bigEndian)
{
    // An offset too close to the end leaves the block unchanged. This also covers find reporting
    // no match.
    if (offset + 4 <= bytes.getSize())
    {
        // Byte i of value, lowest byte first, goes to at[i], or to at[3 − i] for big-endian. For
        // example, 0x12345678 little-endian is stored as 78 56 34 12.
        auto* at = static_cast<juce::uint8*> (bytes.getData()) + offset;
        for (int i = 0; i < 4; ++i)
            at[bigEndian ? 3 - i : i] = static_cast<juce::uint8> (value >> (8 * i));
    }
    return bytes;
}

// XORs every step-th byte from offset from onward and keeps everything before from intact. A from
// past the end changes nothing.
juce::MemoryBlock flipEvery (juce::MemoryBlock bytes, size_t from, size_t step)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = from; i < bytes.getSize(); i += step)
        data[i] ^= 0x5a;
    return bytes;
}

// Returns the offset of the first four-byte match, or the block's size when there is none, so a
// patch at that offset plus four does nothing.
size_t find (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i;
    return bytes.getSize();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: rudiko_fuzz_seeds <corpus folder>\n");
        return 1;
    }
    // Points HOME at the scratch folder and starts the framework before any processor is built.
    FuzzSupport::setUp();
    // A relative argument is resolved against the working directory.
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // Results are combined with &=, so one failed write is reported at the end without stopping
    // the others.
    bool ok = true;

    // States.
    {
        RudikoProcessor processor;
        const auto fresh = stateOf (processor);
        ok &= save ("state", "default.state", fresh);
        // Half of the default state, cut inside the payload.
        ok &= save ("state", "cut.state", cut (fresh, fresh.getSize() / 2));

        // Loads the factory preset at index 4, so this seed differs from the default state.
        Presets::loadFactory (processor.parameters, processor.presetName, 4);
        ok &= save ("state", "factory5.state", stateOf (processor));

        // The default state is decoded back to XML and given a sample path that cannot exist.
        auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), static_cast<int> (fresh.getSize()));
        xml->setAttribute ("samplePath", "/nonexistent/rudiko/sample.wav");
        ok &= save ("state", "missing-sample.state", stateOf (*xml));

        // Built by hand with only two parameters, whose values are stored as strings.
        juce::XmlElement sparse ("RudikoState");
        sparse.setAttribute ("presetName", "Sparse");
        for (auto [id, value] : { std::pair{ "filterEnd", "100000" }, std::pair{ "length", "2" } })
        {
            auto* child = sparse.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", value);
        }
        ok &= save ("state", "sparse.state", stateOf (sparse));
        // Overwrites the first four bytes of the default state's header.
        ok &= save ("state", "wrong-magic.state", patch (fresh, 0, 0x12345678, false));
        // Overwrites the four header bytes after those with a length far beyond the bytes that
        // follow.
        ok &= save ("state", "long-length.state", patch (fresh, 4, 0x7fffffff, false));
    }

    // Presets.
    {
        RudikoProcessor processor;
        Presets::loadFactory (processor.parameters, processor.presetName, 3);
        // The preset at index 3, saved under another name as the XML text of a user preset file.
        const auto full = textOf (*Presets::createXml (processor.parameters, "Big Riser"));
        ok &= save ("preset", "big-riser.rudikopreset", full);
        ok &= save ("preset", "cut.rudikopreset", cut (full, full.getSize() / 2));

        // Uses the preset file tag with two numeric parameters, then one Param that has an id but
        // no value.
        juce::XmlElement sparse (Presets::fileTag);
        sparse.setAttribute ("name", "Two Params");
        for (auto [id, value] : { std::pair{ "filterEnd", 100000.0 }, std::pair{ "model", 3.0 } })
        {
            auto* child = sparse.createNewChildElement ("Param");
            child->setAttribute ("id", id);
            child->setAttribute ("value", value);
        }
        sparse.createNewChildElement ("Param")->setAttribute ("id", "tune");
        ok &= save ("preset", "sparse.rudikopreset", textOf (sparse));
        // A well-formed document whose root is the state tag instead of the preset file tag.
        ok &= save ("preset", "other-root.rudikopreset", textOf (juce::XmlElement ("RudikoState")));
    }

    // Samples, one corpus for all formats.
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;

        // This 16-bit stereo WAV is also the base for the cut seed and the long-claim seed.
        const auto wav16 = encode (wav, 2, 16, 22050.0, 64);
        ok &= save ("sample", "stereo16.wav", wav16);
        ok &= save ("sample", "mono24.wav", encode (wav, 1, 24, 44100.0, 48));
        ok &= save ("sample", "stereo-float.wav", encode (wav, 2, 32, 48000.0, 40));
        ok &= save ("sample", "quad16.wav", encode (wav, 4, 16, 8000.0, 24));
        // Keeps only the first fifty bytes of the WAV.
        ok &= save ("sample", "cut.wav", cut (wav16, 50));
        // A data chunk claiming far more than the file holds.
        ok &= save ("sample", "long-claim.wav", patch (wav16, find (wav16, "data") + 4, 0x7ffffff0, false));

        const auto aiff16 = encode (aiff, 2, 16, 22050.0, 64);
        ok &= save ("sample", "stereo16.aiff", aiff16);
        ok &= save ("sample", "mono24.aiff", encode (aiff, 1, 24, 44100.0, 48));
        // Flips every seventh byte from byte 40 onward, leaving the first forty bytes untouched.
        ok &= save ("sample", "garbled.aiff", flipEvery (aiff16, 40, 7));

        // 256 frames give the compressed formats more than a header to cut or garble.
        const auto flac16 = encode (flac, 2, 16, 22050.0, 256);
        ok &= save ("sample", "stereo16.flac", flac16);
        ok &= save ("sample", "cut.flac", cut (flac16, flac16.getSize() / 2));
        // Only the second half of the FLAC file is garbled.
        ok &= save ("sample", "garbled.flac", flipEvery (flac16, flac16.getSize() / 2, 11));

        const auto vorbis = encode (ogg, 2, 16, 22050.0, 256);
        ok &= save ("sample", "stereo.ogg", vorbis);
        // Drops the last 40 bytes, damaging the end of the stream.
        ok &= save ("sample", "cut.ogg", cut (vorbis, vorbis.getSize() - 40));
    }

    // A failed write still leaves the other seeds on disk. The exit code alone marks the run as
    // failed.
    if (!ok)
        std::fprintf (stderr, "some seeds could not be written\n");
    return ok ? 0 : 1;
}
