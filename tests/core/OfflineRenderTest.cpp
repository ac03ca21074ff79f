/*
 * Checks offline rendering at three levels: the pure helpers that name files, map the length
 * choice to bars, pick where a render ends and fade its tail; the block loop runBlocks, driven by
 * a scripted source; and whole renders from a RudikoProcessor into WAV files or into memory. The
 * fixture points HOME at a fresh scratch folder before building the processor, so the renders
 * library under the user music folder lands there, and it puts HOME back afterwards. Fixture
 * renders pass a callback that collects status messages, so tests can require that none, or
 * exactly one, was reported.
 */
#include "OfflineRender.h"
#include "../common/Scratch.h"
#include "PluginProcessor.h"
#include "ProcessorProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdlib.h>
#include <string>
#include <vector>

namespace
{
// Converts a plain value through the parameter's own range into the normalised value a host would
// send. A missing id fails the test with that id and leaves the helper early.
void setPlain (RudikoProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameters.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// Holds what readWav learned. The defaults stand for a file no reader could open, and readable
// turns true only once a reader exists.
struct WavInfo
{
    bool readable = false;
    unsigned int bits = 0, channels = 0;
    double rate = 0.0;
    bool floating = true;
    juce::int64 frames = 0;
    juce::AudioBuffer<float> audio;
};

// Reads the format details and every sample of a WAV file into memory, so tests can check bit
// depth, rate, frame count and levels.
WavInfo readWav (const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    // The reader is handed the released input stream. When no reader is made, the info keeps its
    // unreadable defaults.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;
    info.readable = true;
    info.bits = reader->bitsPerSample;
    info.channels = reader->numChannels;
    info.rate = reader->sampleRate;
    info.floating = reader->usesFloatingPointData;
    info.frames = reader->lengthInSamples;
    info.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // Reads every frame from the start into the buffer sized just above, filling both channels.
    reader->read (&info.audio, 0, static_cast<int> (reader->lengthInSamples), 0, true, true);
    return info;
}

// A short loud noise burst, so a layered sample changes the render audibly.
bool writeSampleFile (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (2, 9600);
    // The fixed seed makes the burst the same on every run. Each sample lies in [-0.8, 0.8), and
    // 9600 frames is 0.2 s at 48 kHz.
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only after the writer exists, because the writer now owns the stream. On the
    // failure paths above, the unique_ptr still deletes it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Every test gets its own empty HOME, so renders land in a scratch library, never the user's.
class OfflineRenderTest : public ::testing::Test
{
protected:
    // The order matters here: HOME must point at the scratch folder, and the user music folder
    // must resolve inside it, before any processor exists or anything renders.
    void SetUp() override
    {
        if (const char* old = getenv ("HOME"))
            previousHome = old;
        home = rudikotest::makeScratchFolder ("rudiko-render-home");
        ASSERT_TRUE (home.isDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Stops the test if the music folder does not follow HOME, so no render can reach the real
        // library.
        ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userMusicDirectory).isAChildOf (home));

        // At 48 kHz and 120 BPM, the default length choice of 4 bars gives an 8-second roll of
        // 384000 samples, which many expectations below rely on.
        processor = std::make_unique<RudikoProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->hostTempo.store (120.0f);
    }

    void TearDown() override
    {
        // The processor goes before its scratch folder is deleted. An empty saved HOME is treated
        // as unset, so HOME is removed instead of restored.
        processor.reset();
        home.deleteRecursively();
        if (previousHome.isNotEmpty())
            setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    juce::File rendersFolder() const
    {
        // Builds the library path that the render names are checked against. It depends on HOME
        // only through the music folder.
        return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Bramblework/Rudiko/Renders");
    }

    // Renders into the library folder and returns the file written, or an empty File when writing
    // failed.
    juce::File renderToLibrary()
    {
        return OfflineRender::renderToLibrary (*processor, [this] (const juce::String& m)
                                               {
                                                   messages.add (m);
                                               });
    }

    // Writes into the scratch HOME under the given name. If renderToFile reports failure, the test
    // fails but keeps running.
    juce::File renderTo (const juce::String& name)
    {
        const auto file = home.getChildFile (name);
        EXPECT_TRUE (OfflineRender::renderToFile (*processor, file, [this] (const juce::String& m)
                                                  {
                                                      messages.add (m);
                                                  }));
        return file;
    }

    // Renders plain settings without a processor, for as many bars as the settings' length choice
    // gives. It returns the samples in memory together with their capacity and final length.
    OfflineRender::Rendered renderInMemory (const rk::Settings& settings, double bpm, double rate = 48000.0)
    {
        return OfflineRender::renderBuildUp (settings, OfflineRender::barsOf (settings), bpm, rate, nullptr);
    }

    juce::File home;
    juce::String previousHome;
    std::unique_ptr<RudikoProcessor> processor;
    juce::StringArray messages;
};

// Uses the same 0.0001 threshold, on either channel, that the engine tail test holds the ending
// rule to.
bool loud (const OfflineRender::Rendered& r, int i)
{
    return std::abs (r.left[static_cast<size_t> (i)]) > 0.0001f || std::abs (r.right[static_cast<size_t> (i)]) > 0.0001f;
}

// A synthetic block source: full scale up to (and including) loudUntil, silent after it, and
// "rolling" while its position is below rollingUntil.
struct SyntheticSource
{
    // A value of -1 means no sample is ever loud; the index loudUntil itself is still loud.
    int loudUntil = -1;
    // A value of 0 makes the source report not rolling from its first block on.
    int rollingUntil = 0;
    int position = 0;
    int blocks = 0;
    // Lets tests check that runBlocks never asks for more than 512 samples at once.
    int largestBlock = 0;

    // Fills n samples with +0.5 left and -0.5 right while the absolute index is at most loudUntil,
    // then returns whether the advanced position is still below rollingUntil. For example, with
    // loudUntil 400000, a 512-sample block starting at 399872 has its first 129 samples loud.
    bool operator() (float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = position + i <= loudUntil ? 0.5f : 0.0f;
            left[i] = v;
            right[i] = -v;
        }
        position += n;
        ++blocks;
        largestBlock = std::max (largestBlock, n);
        return position < rollingUntil;
    }
};
} // namespace

// Tempo is rounded to the nearest whole BPM, with halves going up: 99.5 gives 100, 119.6 gives 120
// and 120.4 gives 120.
TEST (OfflineRenderNaming, FileNameCarriesBarsAndRoundedTempo)
{
    struct Case
    {
        int bars;
        double bpm;
        const char* expected;
    };
    const Case cases[]{
        { 8, 128.0, "Rudiko 8 bar 128 bpm.wav" },
        { 1, 119.6, "Rudiko 1 bar 120 bpm.wav" },
        { 4, 120.4, "Rudiko 4 bar 120 bpm.wav" },
        { 2, 99.5, "Rudiko 2 bar 100 bpm.wav" },
        { 16, 20.0, "Rudiko 16 bar 20 bpm.wav" },
        { 4, 400.0, "Rudiko 4 bar 400 bpm.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OfflineRender::fileNameFor (c.bars, c.bpm), c.expected);
}

TEST (OfflineRenderNaming, BarsFollowTheLengthChoiceClamped)
{
    // The choice is clamped to 0..4 and gives 2^choice bars, so -3 and 0 give 1 bar and 9 gives
    // 16.
    const std::pair<int, int> cases[]{ { -3, 1 }, { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 8 }, { 4, 16 }, { 9, 16 } };
    for (const auto& [choice, bars] : cases)
    {
        rk::Settings settings;
        settings.roll.length = choice;
        EXPECT_EQ (OfflineRender::barsOf (settings), bars) << choice;
    }
}

// The fade is 50 ms of samples: 2400 at 48 kHz, 2205 at 44.1 kHz. The length is the later of
// lastLoud plus the fade and the roll's end rounded up, capped at position, and the fade applies
// only when that end lies past the roll. Traces: 400000 + 2400 = 402400 passes 384000, so the fade
// is 2400. 381600 + 2400 = 384000 only meets the roll, so there is no fade. 16 beats at 124 BPM
// take 7.7419 s, which is 371612.9 samples, rounded up to 371613. Finally, 9599999 + 2400 is
// capped at the 9600000 samples written.
TEST (OfflineRenderEnding, EndsFiftyMillisecondsPastTheLastLoudSampleButNotBeforeTheRoll)
{
    struct Case
    {
        const char* what;
        int lastLoud, position;
        double seconds, rate;
        int length, fade;
    };
    const Case cases[]{
        { "rings on past the roll", 400000, 424448, 8.0, 48000.0, 402400, 2400 },
        { "falls silent inside the roll", 300000, 384512, 8.0, 48000.0, 384000, 0 },
        { "silent exactly at the roll's end", 381600, 408000, 8.0, 48000.0, 384000, 0 },
        { "one sample past the roll", 381601, 408000, 8.0, 48000.0, 384001, 2400 },
        { "buffer full, never silent", 9599999, 9600000, 192.0, 48000.0, 9600000, 2400 },
        { "roll end rounded up", 0, 372224, 4 * 4 * 60 / 124.0, 48000.0, 371613, 0 },
        { "fade length at 44.1 kHz", 400000, 430000, 8.0, 44100.0, 402205, 2205 },
    };
    for (const auto& c : cases)
    {
        const auto ending = OfflineRender::endingOf (c.lastLoud, c.position, c.seconds, c.rate);
        EXPECT_EQ (ending.length, c.length) << c.what;
        EXPECT_EQ (ending.fadeSamples, c.fade) << c.what;
    }
}

// Gain falls linearly over the last fade samples before length, from 1 down to 1/fade. With length
// 10 and fade 4, samples 6 to 9 get 1, 0.75, 0.5 and 0.25, and samples 10 and 11, past the length,
// stay untouched.
TEST (OfflineRenderEnding, FadeIsLinearOverTheLastSamplesOfTheLength)
{
    std::vector<float> left (12, 1.0f), right (12, -2.0f);
    OfflineRender::fadeOut (left.data(), right.data(), 10, 4);

    const float expected[]{ 1, 1, 1, 1, 1, 1, 1.0f, 0.75f, 0.5f, 0.25f, 1, 1 };
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_FLOAT_EQ (left[i], expected[i]) << i;
        EXPECT_FLOAT_EQ (right[i], -2.0f * expected[i]) << i;
    }
}

// runBlocks pulls blocks of at most 512 samples. It stops at the first block end strictly past
// both the roll and lastLoud plus the half-second hold, once the source has stopped rolling, or
// when the buffer is full.
TEST (OfflineRenderBlocks, StopRuleOnSyntheticSources)
{
    // 4 bars at 120 BPM and 48 kHz: an 8-second roll in a 16-second buffer.
    constexpr int capacity = 768000, rollSamples = 384000, halfSecond = 24000;
    struct Case
    {
        const char* what;
        SyntheticSource source;
        int position, lastLoud, length, fade;
    };
    // Traces: 829 × 512 = 424448 is the first block end past 424000. 384000 is exactly 750 blocks,
    // so the stop comes one block later, at 384512. With the source rolling until 500000, 977 ×
    // 512 = 500224 is the first block end where it reports stopped. With no loud sample, lastLoud
    // stays 0.
    const Case cases[]{
        // Goes on until half a second after the last loud sample (first block end past 424000).
        { "rings out to 400000", { 400000, 0 }, 424448, 400000, 402400, 2400 },
        { "silent before the roll ends", { 300000, 0 }, 384512, 300000, 384000, 0 },
        { "silent but the engine still rolls", { -1, 500000 }, 500224, 0, 384000, 0 },
        { "never silent fills the buffer", { capacity, capacity }, capacity, capacity - 1, capacity, 2400 },
    };
    for (auto c : cases)
    {
        std::vector<float> left (capacity, 0.0f), right (capacity, 0.0f);
        // std::ref makes runBlocks call this case's own source, so its position and largestBlock
        // can be read afterwards.
        const auto result = OfflineRender::runBlocks (left.data(), right.data(), capacity, rollSamples, halfSecond, std::ref (c.source));
        EXPECT_EQ (result.position, c.position) << c.what;
        EXPECT_EQ (result.lastLoud, c.lastLoud) << c.what;
        EXPECT_EQ (c.source.position, result.position) << c.what;
        EXPECT_EQ (c.source.largestBlock, 512) << c.what;

        // The 8 seconds here are the rollSamples above at 48 kHz.
        const auto ending = OfflineRender::endingOf (result.lastLoud, result.position, 8.0, 48000.0);
        EXPECT_EQ (ending.length, c.length) << c.what;
        EXPECT_EQ (ending.fadeSamples, c.fade) << c.what;
    }
}

TEST (OfflineRenderBlocks, LastBlockIsCutToTheBuffer)
{
    std::vector<float> left (1000), right (1000);
    SyntheticSource source{ 5000, 5000 };
    // With room for 1000 samples, the second block is cut from 512 to 488. So the source is called
    // twice, and the buffer ends full with its last index still loud.
    const auto result = OfflineRender::runBlocks (left.data(), right.data(), 1000, 100, 10, std::ref (source));
    EXPECT_EQ (result.position, 1000);
    EXPECT_EQ (source.blocks, 2);
    EXPECT_EQ (result.lastLoud, 999);
}

TEST (OfflineRenderBlocks, ProgressEndsAtOneAndNeverGoesBack)
{
    std::vector<float> left (200000), right (200000);
    SyntheticSource source{ 150000, 0 };
    std::vector<double> seen;
    OfflineRender::runBlocks (left.data(), right.data(), 200000, 96000, 24000, std::ref (source), [&] (double f)
                              {
                                  seen.push_back (f);
                              });
    // The run stops at 174080 = 340 × 512, the first block end past 150000 + 24000 and short of
    // the 200000 capacity, so the final report of 1.0 cannot come from a full buffer.
    ASSERT_GE (seen.size(), 3u);
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i], seen[i - 1]);
}

TEST_F (OfflineRenderTest, FourBarsAt120Is24BitStereoAndAtLeastTheRollLong)
{
    const auto file = renderTo ("four.wav");
    const auto wav = readWav (file);
    ASSERT_TRUE (wav.readable);
    // Output is 24-bit integer PCM in stereo at the processor's rate. 384000 frames is the
    // 8-second roll of 4 bars at 120 BPM and 48 kHz.
    EXPECT_EQ (wav.bits, 24u);
    EXPECT_EQ (wav.channels, 2u);
    EXPECT_FALSE (wav.floating);
    EXPECT_EQ (wav.rate, 48000.0);
    EXPECT_GE (wav.frames, 384000);
    EXPECT_TRUE (messages.isEmpty());

    // The build-up is audible in both channels.
    EXPECT_GT (wav.audio.getMagnitude (0, 0, 384000), 0.05f);
    EXPECT_GT (wav.audio.getMagnitude (1, 0, 384000), 0.05f);
}

TEST_F (OfflineRenderTest, RendersAtTheProcessorsSampleRate)
{
    // Preparing again changes the rate the render uses. The same 8-second roll at 44.1 kHz is
    // 352800 frames.
    processor->prepareToPlay (44100.0, 256);
    const auto wav = readWav (renderTo ("rate.wav"));
    ASSERT_TRUE (wav.readable);
    EXPECT_EQ (wav.rate, 44100.0);
    EXPECT_GE (wav.frames, 352800);
}

TEST_F (OfflineRenderTest, EngineTailEndsFiftyMillisecondsAfterTheLastLoudSample)
{
    // Long decays and reverb make the sound ring past the roll, so the fade rule applies.
    rk::Settings settings;
    settings.decay = 1.0f;
    settings.reverbMix = 0.6f;
    settings.reverbSize = 0.9f;
    const auto rendered = renderInMemory (settings, 120.0);
    ASSERT_TRUE (rendered.isValid());
    ASSERT_GT (rendered.length, 384000);

    // A length past 384000 means the tail rang past the roll, so the last 2400 samples form the
    // fade. The first of them, at gain 2400/2400, is the last loud sample.
    const int fadeStart = rendered.length - 2400;
    EXPECT_TRUE (loud (rendered, fadeStart)); // the last loud sample, at gain 1
    for (int i = fadeStart + 1; i < rendered.length; ++i)
        ASSERT_FALSE (loud (rendered, i)) << i;
    // The last sample was below 0.0001 before the fade and is then scaled by 1/2400, with 1% room
    // for float rounding.
    EXPECT_LE (std::abs (rendered.left[static_cast<size_t> (rendered.length - 1)]), 0.0001f / 2400 * 1.01f);
}

TEST_F (OfflineRenderTest, SixteenBarsAt20BpmThatNeverFallSilentFillExactly200Seconds)
{
    rk::Settings settings;
    settings.roll.length = 4;
    settings.delayFeedback = 0.9f;
    settings.delayMix = 1.0f;
    settings.reverbMix = 1.0f;
    settings.reverbSize = 1.0f;
    // Length choice 4 gives 16 bars, which is 192 s at 20 BPM. Heavy delay feedback and full
    // reverb keep the sound loud to the end.
    const auto rendered = renderInMemory (settings, 20.0);
    ASSERT_TRUE (rendered.isValid());
    // 9600000 samples is 200 s at 48 kHz, 8 s beyond the roll, and a render that never falls
    // silent fills all of it.
    EXPECT_EQ (rendered.capacity, 9600000);
    EXPECT_EQ (rendered.length, 9600000);

    // The last 50 ms fade to (almost) nothing: the final sample is at gain 1/2400.
    float tailPeak = 0.0f;
    for (int i = rendered.length - 2400; i < rendered.length - 2200; ++i)
        tailPeak = std::max (tailPeak, std::abs (rendered.left[static_cast<size_t> (i)]));
    EXPECT_GT (tailPeak, 0.0001f);
    // A gain of 1/2400 on the final sample puts it well under a hundredth of the peak near the
    // fade's start.
    EXPECT_LT (std::abs (rendered.left[static_cast<size_t> (rendered.length - 1)]), tailPeak / 100.0f);
}

TEST_F (OfflineRenderTest, LoopTriggerRendersTheSameFileAsMidiNote)
{
    setPlain (*processor, "length", 0);
    const auto midi = renderTo ("midi.wav");
    // Length choice 0 keeps each render to 1 bar, and a trigger value of 1 selects LOOP.
    setPlain (*processor, "trigger", 1);
    ASSERT_TRUE (processor->readSettings().loop);
    const auto loop = renderTo ("loop.wav");

    juce::MemoryBlock a, b;
    ASSERT_TRUE (midi.loadFileAsData (a));
    ASSERT_TRUE (loop.loadFileAsData (b));
    // More than 100000 bytes rules out two equal, near-empty files. Equal bytes show the trigger
    // mode does not change the render.
    EXPECT_GT (a.getSize(), 100000u);
    EXPECT_TRUE (a == b);
}

TEST_F (OfflineRenderTest, TwoRendersInARowGetNumberedNamesAndNothingIsOverwritten)
{
    const auto first = renderToLibrary();
    const auto second = renderToLibrary();
    const auto third = renderToLibrary();

    EXPECT_EQ (first, rendersFolder().getChildFile ("Rudiko 4 bar 120 bpm.wav"));
    // A taken name gets 2, then 3, appended straight after "bpm" with no space. All three files
    // must be readable, with nothing reported.
    EXPECT_EQ (second, rendersFolder().getChildFile ("Rudiko 4 bar 120 bpm2.wav"));
    EXPECT_EQ (third, rendersFolder().getChildFile ("Rudiko 4 bar 120 bpm3.wav"));
    for (const auto& f : { first, second, third })
        EXPECT_TRUE (readWav (f).readable) << f.getFullPathName();
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (OfflineRenderTest, NameFollowsLengthAndRoundedTempo)
{
    setPlain (*processor, "length", 3);
    // The name uses the processor's host tempo, so 127.6 rounds to 128, and length choice 3 gives
    // 8 bars.
    processor->hostTempo.store (127.6f);
    EXPECT_EQ (renderToLibrary().getFileName(), "Rudiko 8 bar 128 bpm.wav");
}

TEST_F (OfflineRenderTest, AFileOfTheSameNameKeepsItsContent)
{
    ASSERT_TRUE (rendersFolder().createDirectory());
    const auto existing = rendersFolder().getChildFile ("Rudiko 4 bar 120 bpm.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    // A taken name is skipped even when that file is not a render, and the existing file's bytes
    // stay as they were.
    EXPECT_EQ (renderToLibrary().getFileName(), "Rudiko 4 bar 120 bpm2.wav");
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
}

TEST_F (OfflineRenderTest, DeletedSampleRendersTheSynthOnly)
{
    setPlain (*processor, "length", 0);
    const auto sampleFile = home.getChildFile ("burst.wav");
    ASSERT_TRUE (writeSampleFile (sampleFile));
    ASSERT_TRUE (processor->loadSample (sampleFile, false));
    // loadSample raises the sample level from its -60 dB default, so the layer is audible in the
    // first render.
    ASSERT_GT (processor->readSettings().sampleLevel, -40.0f);

    const auto withSample = renderTo ("with.wav");
    ASSERT_TRUE (sampleFile.deleteFile());
    // Rendered after the sample's file is gone, the result must match a render with the sample
    // cleared, byte for byte, and still nothing is reported.
    const auto deleted = renderTo ("deleted.wav");
    processor->clearSample();
    const auto none = renderTo ("none.wav");

    juce::MemoryBlock a, b, c;
    ASSERT_TRUE (withSample.loadFileAsData (a));
    ASSERT_TRUE (deleted.loadFileAsData (b));
    ASSERT_TRUE (none.loadFileAsData (c));
    EXPECT_FALSE (a == b); // the sample was heard while its file existed
    EXPECT_TRUE (b == c);
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (OfflineRenderTest, UnwritableTargetReportsOnceAndWritesNothing)
{
    // The parent folder does not exist, so exactly one message must be reported and no file may
    // appear. The later call targets the scratch folder itself, a directory, and with an empty
    // callback it only returns false.
    const auto target = home.getChildFile ("missing folder").getChildFile ("x.wav");
    EXPECT_FALSE (OfflineRender::renderToFile (*processor, target, [this] (const juce::String& m)
                                               {
                                                   messages.add (m);
                                               }));
    EXPECT_EQ (messages, juce::StringArray ("Couldn't write the audio file"));
    EXPECT_FALSE (target.exists());

    // Without a status callback the failure is only in the result.
    EXPECT_FALSE (OfflineRender::renderToFile (*processor, home, {}));
}

TEST_F (OfflineRenderTest, RendersFolderThatCannotBeCreatedReportsAndReturnsEmpty)
{
    const auto library = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Bramblework");
    ASSERT_TRUE (library.createDirectory());
    // A plain file named Rudiko stands where the Rudiko folder must go, so the Renders folder
    // cannot be created.
    ASSERT_TRUE (library.getChildFile ("Rudiko").replaceWithText ("not a folder"));

    EXPECT_EQ (renderToLibrary(), juce::File());
    EXPECT_EQ (messages, juce::StringArray ("Couldn't write the audio file"));
}

TEST_F (OfflineRenderTest, ReplacesAnExistingFileAtAnExplicitTarget)
{
    const auto target = home.getChildFile ("replace.wav");
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("x", 5000000)));
    setPlain (*processor, "length", 0);
    renderTo ("replace.wav");
    const auto wav = readWav (target);
    ASSERT_TRUE (wav.readable);
    // One bar at 120 BPM is 96000 frames, or 576000 bytes of 24-bit stereo before any tail. A size
    // under the old 5000000 bytes shows none of the old text is left past the new audio.
    EXPECT_LT (target.getSize(), 5000000);
}

TEST_F (OfflineRenderTest, RenderDoesNotTouchThePlayingEngine)
{
    // The probe sets the live engine up as if it were mid-roll. The render must leave both fields
    // exactly as they were.
    RudikoProcessorProbe::engine (*processor).playing = true;
    RudikoProcessorProbe::engine (*processor).rollPosition = 3.25;
    renderTo ("quiet.wav");
    EXPECT_TRUE (RudikoProcessorProbe::engine (*processor).playing);
    EXPECT_EQ (RudikoProcessorProbe::engine (*processor).rollPosition, 3.25);
}
