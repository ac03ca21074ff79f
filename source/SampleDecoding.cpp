#include "SampleDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace SampleDecoding
{
namespace
{
    // No real audio file has more channels, wider samples or a higher rate. The framework's readers
    // move one frame at a time through a buffer of a few kilobytes, so a larger frame would make
    // them read nothing forever.
    constexpr unsigned int maximumChannels = 64;
    constexpr unsigned int maximumBitsPerSample = 64;
    constexpr double maximumSampleRate = 768000.0;

    // Frames decoded per pass: memory beyond the kept channels stays a few kilobytes per channel.
    constexpr int chunkFrames = 8192;

    // Reads a file that was a regular file when it was opened. Opening by descriptor and checking
    // that descriptor leaves no gap in which the path can become a FIFO or a device.
    class RegularFileStream final : public juce::InputStream
    {
    public:
        static std::unique_ptr<juce::InputStream> open (const juce::File& file)
        {
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return nullptr;

            struct stat info
            {
            };
            if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
            {
                ::close (fd);
                return nullptr;
            }
            return std::unique_ptr<juce::InputStream> (new RegularFileStream (fd, static_cast<juce::int64> (info.st_size)));
        }

        ~RegularFileStream() override { ::close (fd); }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit<juce::int64> (0, length, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            int total = 0;
            while (total < maxBytes && position < length)
            {
                const auto got = ::pread (fd, static_cast<char*> (destination) + total, static_cast<size_t> (maxBytes - total), static_cast<off_t> (position));
                if (got <= 0)
                    break;
                total += static_cast<int> (got);
                position += got;
            }
            return total;
        }

    private:
        RegularFileStream (int descriptor, juce::int64 size) :
            fd (descriptor), length (size) {}

        int fd;
        juce::int64 length;
        juce::int64 position = 0;
    };

    // Walks the chunks of a RIFF or AIFF container: every chunk before the audio data must end
    // inside the stream. The audio data may claim more than is there (it is read as far as it goes),
    // so the walk stops at it. Other streams are left to their format.
    bool chunksFitInStream (juce::InputStream& stream)
    {
        const auto total = stream.getTotalLength();
        const auto start = stream.getPosition();
        char header[12]{};
        if (total < 12 || stream.read (header, 12) != 12)
        {
            stream.setPosition (start);
            return true;
        }

        const juce::String container (header, 4), kind (header + 8, 4);
        const bool riff = (container == "RIFF" || container == "RF64" || container == "BW64") && kind == "WAVE";
        const bool aiff = container == "FORM" && (kind == "AIFF" || kind == "AIFC");
        bool fits = true;

        for (juce::int64 position = start + 12; (riff || aiff) && position + 8 <= total;)
        {
            char chunk[8]{};
            stream.setPosition (position);
            if (stream.read (chunk, 8) != 8)
                break;
            const juce::String id (chunk, 4);
            const juce::uint32 size = riff ? juce::ByteOrder::littleEndianInt (chunk + 4) : juce::ByteOrder::bigEndianInt (chunk + 4);
            const juce::int64 end = position + 8 + static_cast<juce::int64> (size);
            if (id == (riff ? "data" : "SSND"))
            {
                if (end > total)
                    break;
            }
            else if (end > total)
            {
                fits = false;
                break;
            }
            position = end + (size & 1); // chunks are padded to an even size
        }

        stream.setPosition (start);
        return fits;
    }

    bool isUncompressed (const juce::AudioFormatReader& reader)
    {
        static const juce::String wav = juce::WavAudioFormat().getFormatName();
        static const juce::String aiff = juce::AiffAudioFormat().getFormatName();
        return reader.getFormatName() == wav || reader.getFormatName() == aiff;
    }

    // Frames an uncompressed file really holds after its header, whatever the header claims. The
    // readers position their stream at the first requested frame before reading, so reading the
    // first frame tells where the audio data starts.
    juce::int64 framesPresent (juce::AudioFormatReader& reader, float* const* scratch)
    {
        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * reader.bitsPerSample / 8;
        auto* input = reader.input;
        if (bytesPerFrame <= 0 || input == nullptr || !reader.read (scratch, 1, 0, 1))
            return 0;

        const auto total = input->getTotalLength();
        if (total < 0)
            return reader.lengthInSamples;

        // A cut first frame leaves the stream at its end; at most one frame is there then.
        const auto afterFirst = input->getPosition();
        if (afterFirst >= total)
            return 0;
        return (total - (afterFirst - bytesPerFrame)) / bytesPerFrame;
    }
} // namespace

std::unique_ptr<rk::SampleData> decode (juce::AudioFormatReader& reader)
{
    // Refused before a byte of audio is read.
    if (reader.numChannels < 1 || reader.numChannels > maximumChannels || reader.bitsPerSample > maximumBitsPerSample)
        return nullptr;
    if (!(reader.sampleRate > 0.0) || reader.sampleRate > maximumSampleRate)
        return nullptr;

    auto frames = juce::jmin (reader.lengthInSamples, static_cast<juce::int64> (reader.sampleRate * maximumSeconds));
    if (frames < 2)
        return nullptr;

    float firstFrame[2]{};
    float* scratch[2]{ firstFrame, firstFrame + 1 };
    if (isUncompressed (reader))
        frames = juce::jmin (frames, framesPresent (reader, scratch));
    if (frames < 2)
        return nullptr;

    const double rate = reader.sampleRate;
    const unsigned int channels = reader.numChannels, bits = reader.bitsPerSample;
    const int numFrames = static_cast<int> (frames); // at most 20 s at the highest rate
    const int channelsRead = reader.numChannels >= 2 ? 2 : 1;

    try
    {
        auto data = std::make_unique<rk::SampleData>();
        data->left.resize (static_cast<size_t> (numFrames));
        data->right.resize (static_cast<size_t> (numFrames));

        for (int start = 0; start < numFrames; start += chunkFrames)
        {
            const int count = juce::jmin (chunkFrames, numFrames - start);
            float* destination[2]{ data->left.data() + start, data->right.data() + start };
            if (!reader.read (destination, channelsRead, start, count))
                return nullptr;
        }

        // A stream can describe itself again half-way (a second FLAC stream header): what was
        // decoded no longer matches what was checked, so the file is not one we can read.
        if (reader.sampleRate != rate || reader.numChannels != channels || reader.bitsPerSample != bits)
            return nullptr;

        if (channelsRead == 1)
            data->right = data->left;
        data->sampleRate = rate;
        return data;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || !chunksFitInStream (*stream))
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true));
}

std::unique_ptr<rk::SampleData> decodeFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    // As the framework picks a format: by the file's extension, trying each that claims it.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (!format->canHandleFile (file))
            continue;

        auto stream = RegularFileStream::open (file);
        if (stream == nullptr)
            return nullptr;

        if (const auto reader = createReader (*format, std::move (stream)))
            return decode (*reader);
    }
    return nullptr;
}
} // namespace SampleDecoding
