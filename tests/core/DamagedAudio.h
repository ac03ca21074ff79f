#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>

// Audio files whose headers say whatever a test wants, for the formats the instrument reads.
namespace damaged
{
inline void fill (juce::MemoryOutputStream& out, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((i * 37) & 0x7f));
}

inline juce::MemoryBlock wav (int channels, int bits, std::uint32_t rate, std::uint32_t claimedDataBytes, int payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (juce::jmin<std::uint64_t> (36u + static_cast<std::uint64_t> (claimedDataBytes), 0xffffffffu)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (rate));
    out.writeInt (static_cast<int> (rate * static_cast<std::uint32_t> (channels * bits / 8)));
    out.writeShort (static_cast<short> (channels * bits / 8));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedDataBytes));
    fill (out, payloadBytes);
    return out.getMemoryBlock();
}

// A WAV whose first chunk, before the format and the audio, is a metadata chunk that claims
// claimedBytes but holds only a few.
inline juce::MemoryBlock wavWithChunk (const char* id, std::uint32_t claimedBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write (id, 4);
    out.writeInt (static_cast<int> (claimedBytes));
    fill (out, 24);
    return out.getMemoryBlock();
}

// The 80-bit extended float AIFF stores its rate in.
inline void writeExtended (juce::MemoryOutputStream& out, double value)
{
    int exponent = 0;
    const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= m < 1
    out.writeShortBigEndian (static_cast<short> (16383 + exponent - 1));
    out.writeInt64BigEndian (static_cast<juce::int64> (static_cast<std::uint64_t> (std::ldexp (mantissa, 64))));
}

inline juce::MemoryBlock aiff (int channels, int bits, double rate, std::uint32_t claimedFrames, int payloadBytes)
{
    const auto claimedBytes = static_cast<std::uint32_t> (juce::jmin<std::uint64_t> (static_cast<std::uint64_t> (claimedFrames) * static_cast<std::uint64_t> (channels * bits / 8), 0xfffffff0u));
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (static_cast<int> (juce::jmin<std::uint64_t> (46u + static_cast<std::uint64_t> (claimedBytes), 0xffffffffu)));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (static_cast<short> (channels));
    out.writeIntBigEndian (static_cast<int> (claimedFrames));
    out.writeShortBigEndian (static_cast<short> (bits));
    writeExtended (out, rate);
    out.write ("SSND", 4);
    out.writeIntBigEndian (static_cast<int> (8 + claimedBytes));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    fill (out, payloadBytes);
    return out.getMemoryBlock();
}

// An AIFF whose first chunk is a metadata chunk that claims claimedBytes but holds only a few.
inline juce::MemoryBlock aiffWithChunk (const char* id, std::uint32_t claimedBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (-1);
    out.write ("AIFF", 4);
    out.write (id, 4);
    out.writeIntBigEndian (static_cast<int> (claimedBytes));
    fill (out, 24);
    return out.getMemoryBlock();
}

// A FLAC stream of nothing but its STREAMINFO block (and optionally some garbage frames).
inline juce::MemoryBlock flac (int channels, int bits, std::uint32_t rate, std::uint64_t totalSamples, int payloadBytes = 0)
{
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    out.writeByte (static_cast<char> (0x80)); // last metadata block, STREAMINFO
    out.writeByte (0);
    out.writeByte (0);
    out.writeByte (34);
    out.writeShortBigEndian (4096);
    out.writeShortBigEndian (4096);
    for (int i = 0; i < 6; ++i)
        out.writeByte (0); // frame sizes unknown
    const std::uint64_t packed = (static_cast<std::uint64_t> (rate & 0xfffff) << 44)
                                 | (static_cast<std::uint64_t> ((channels - 1) & 7) << 41)
                                 | (static_cast<std::uint64_t> ((bits - 1) & 31) << 36)
                                 | (totalSamples & 0xfffffffffULL);
    out.writeInt64BigEndian (static_cast<juce::int64> (packed));
    for (int i = 0; i < 16; ++i)
        out.writeByte (0); // MD5 unknown
    fill (out, payloadBytes);
    return out.getMemoryBlock();
}

// A real Ogg Vorbis file of a short stereo tone, for damaging.
inline juce::MemoryBlock ogg (int frames = 4800)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.3f * std::sin (0.02f * static_cast<float> (i * (c + 1))));

    juce::MemoryBlock block;
    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 2, 16, {}, 4));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return block;
}

// Ogg pages carry a CRC; after changing a byte the page's CRC has to be made again or the
// stream is simply skipped.
inline void fixOggPageCrc (juce::MemoryBlock& block, size_t pageStart)
{
    auto* bytes = static_cast<std::uint8_t*> (block.getData());
    const size_t segments = bytes[pageStart + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += bytes[pageStart + 27 + i];

    for (size_t i = 22; i < 26; ++i)
        bytes[pageStart + i] = 0;
    std::uint32_t crc = 0;
    for (size_t i = 0; i < length && pageStart + i < block.getSize(); ++i)
    {
        crc ^= static_cast<std::uint32_t> (bytes[pageStart + i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (size_t i = 0; i < 4; ++i)
        bytes[pageStart + 22 + i] = static_cast<std::uint8_t> (crc >> (8 * i));
}

// The first page holds the Vorbis identification header: channels at byte 39, rate at 40..43.
inline juce::MemoryBlock oggClaiming (int channels, std::uint32_t rate)
{
    auto block = ogg();
    auto* bytes = static_cast<std::uint8_t*> (block.getData());
    bytes[39] = static_cast<std::uint8_t> (channels);
    for (int i = 0; i < 4; ++i)
        bytes[40 + i] = static_cast<std::uint8_t> (rate >> (8 * i));
    fixOggPageCrc (block, 0);
    return block;
}

inline juce::MemoryBlock cut (juce::MemoryBlock block, size_t bytes)
{
    block.setSize (juce::jmin (bytes, block.getSize()));
    return block;
}
} // namespace damaged
