/*
 * Tests reading audio files into sample data, loading them into the processor, and handing them to
 * the audio thread. readSample decodes a file or returns null. After a successful loadSample, the
 * data waits as the pending sample until processBlock takes it into the engine. The sample it
 * replaces goes into a retire ring, which the processor's timer empties on the message thread.
 * runBlock plays the host's audio thread, and the probe shows the pending, current and retired
 * state between steps.
 */
#include "PluginProcessor.h"
#include "ProcessorProbe.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
// Reads a parameter back in its plain units, the inverse of the conversion used when setting it.
float plainOf (RudikoProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// One audio block: takes the hand-over like the host's audio thread would.
void runBlock (RudikoProcessor& p, int samples = 64)
{
    // The output is discarded. Callers look only at the processor's state after the block.
    juce::AudioBuffer<float> buffer (2, samples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (ReadSample, DecodesChannelsAsTheRulesSay)
{
    ScratchFolder scratch;
    RudikoProcessor processor;

    // loads says whether readSample must return data, and expectedFrames gives the decoded length.
    struct Case
    {
        const char* name;
        int channels, frames;
        double rate;
        bool loads;
        int expectedFrames;
    };
    // Six channels load as a stereo pair. One frame is refused while two are accepted. The
    // 30-second file at 8000 Hz is cut to 20 seconds, which is 160000 frames.
    const Case cases[]{
        { "stereo.wav", 2, 1000, 44100, true, 1000 },
        { "mono.wav", 1, 500, 48000, true, 500 },
        { "six.wav", 6, 300, 48000, true, 300 },
        { "two.wav", 1, 2, 48000, true, 2 },
        { "one.wav", 2, 1, 48000, false, 0 },
        { "empty.wav", 2, 0, 48000, false, 0 },
        { "long.wav", 1, 30 * 8000, 8000, true, 20 * 8000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (writeWav (file, c.channels, c.frames, c.rate));
        const auto data = processor.readSample (file);
        ASSERT_EQ (data != nullptr, c.loads);
        if (data == nullptr)
            continue;

        ASSERT_EQ (static_cast<int> (data->left.size()), c.expectedFrames);
        ASSERT_EQ (data->right.size(), data->left.size());
        EXPECT_EQ (data->sampleRate, c.rate);
        // A mono file feeds both sides from channel 0, so right expects factor 1. Files with two
        // or more channels take channel 1 for right, so right expects factor 2.
        const int second = c.channels >= 2 ? 1 : 0;
        // Stepping by 97 samples frames across the whole file. For example, frame 194 expects left
        // 0.001 × 94 = 0.094.
        for (int i = 0; i < c.expectedFrames; i += 97)
        {
            EXPECT_FLOAT_EQ (data->left[static_cast<size_t> (i)], 0.001f * static_cast<float> (i % 100));
            EXPECT_FLOAT_EQ (data->right[static_cast<size_t> (i)], 0.001f * static_cast<float> (second + 1) * static_cast<float> (i % 100));
        }
    }
}

TEST (ReadSample, RejectsWhatIsNotAudio)
{
    ScratchFolder scratch;
    RudikoProcessor processor;

    // Each input fails in a different way: text under a .wav name, stray bytes under a .flac name,
    // a folder named .wav, a path that does not exist, and a non-audio extension. Each one must
    // give null.
    scratch.file ("text.wav").replaceWithText ("this is not a RIFF file");
    scratch.file ("noise.flac").replaceWithData ("\x01\x02\x03\x04garbage", 11);
    scratch.file ("folder.wav").createDirectory();
    scratch.file ("notes.txt").replaceWithText ("hello");

    for (const char* name : { "text.wav", "noise.flac", "folder.wav", "missing.wav", "notes.txt" })
        EXPECT_EQ (processor.readSample (scratch.file (name)), nullptr) << name;
}

TEST (LoadSample, FailureChangesNothing)
{
    ScratchFolder scratch;
    RudikoProcessor processor;
    const auto good = scratch.file ("good.wav");
    ASSERT_TRUE (writeWav (good, 2, 100, 48000));
    ASSERT_TRUE (processor.loadSample (good, false));
    // Recorded so the test can show that the failed loads leave the version unchanged.
    const int version = processor.sampleVersion.load();

    scratch.file ("bad.wav").replaceWithText ("nope");
    EXPECT_FALSE (processor.loadSample (scratch.file ("bad.wav"), false));
    // With the import flag set, a missing file fails the same way.
    EXPECT_FALSE (processor.loadSample (scratch.file ("missing.wav"), true));
    EXPECT_EQ (processor.samplePath, good.getFullPathName());
    EXPECT_EQ (processor.sampleVersion.load(), version);
    // The good sample is still pending, because no block has run and neither failed load replaced
    // or cleared it.
    EXPECT_NE (RudikoProcessorProbe::pendingSample (processor), nullptr);
}

TEST (LoadSample, RaisesOnlyAQuietSampleLevel)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("s.wav");
    ASSERT_TRUE (writeWav (file, 1, 100, 48000));

    // Each pair is (level before, level after loading). -60 and -41 are raised to 0, while -40 and
    // -12 stay as they are. So only levels below -40 dB are raised.
    const std::pair<float, float> cases[]{ { -60.0f, 0.0f }, { -41.0f, 0.0f }, { -40.0f, -40.0f }, { -12.0f, -12.0f } };
    for (const auto& [before, after] : cases)
    {
        // A fresh processor per case keeps one load's level change from carrying into the next
        // case.
        RudikoProcessor processor;
        auto* level = processor.parameters.getParameter ("sampleLevel");
        level->setValueNotifyingHost (level->convertTo0to1 (before));
        ASSERT_TRUE (processor.loadSample (file, false));
        EXPECT_NEAR (plainOf (processor, "sampleLevel"), after, 1e-3) << before;
    }
}

TEST (LoadSample, ImportCopiesIntoTheLibrary)
{
    ScratchFolder scratch;
    RudikoProcessor processor;
    const auto outside = scratch.file ("Outside Snare.wav");
    ASSERT_TRUE (writeWav (outside, 2, 100, 48000));

    // Importing points samplePath at a new file with the same name somewhere else, and the
    // original file is left in place.
    ASSERT_TRUE (processor.loadSample (outside, true));
    const juce::File loaded (processor.samplePath);
    EXPECT_TRUE (loaded.existsAsFile());
    EXPECT_NE (loaded, outside);
    EXPECT_EQ (loaded.getFileName(), "Outside Snare.wav");
    EXPECT_TRUE (outside.existsAsFile()) << "imports copy, never move";
}

TEST (SampleHandOver, AudioThreadSeesOnlyTheLastRequest)
{
    ScratchFolder scratch;
    const auto a = scratch.file ("a.wav"), b = scratch.file ("b.wav");
    ASSERT_TRUE (writeWav (a, 1, 100, 48000));
    ASSERT_TRUE (writeWav (b, 1, 200, 48000));

    RudikoProcessor processor;
    processor.prepareToPlay (48000, 64);

    // three loads before a block: only the last arrives
    ASSERT_TRUE (processor.loadSample (a, false));
    ASSERT_TRUE (processor.loadSample (a, false));
    ASSERT_TRUE (processor.loadSample (b, false));
    runBlock (processor);
    ASSERT_NE (RudikoProcessorProbe::engine (processor).sample, nullptr);
    EXPECT_EQ (RudikoProcessorProbe::engine (processor).sample->left.size(), 200u);
    EXPECT_EQ (RudikoProcessorProbe::currentSample (processor), RudikoProcessorProbe::engine (processor).sample);

    // clear then load: the load wins
    processor.clearSample();
    // A clear followed by a load before the block: the block takes a, with 100 frames.
    ASSERT_TRUE (processor.loadSample (a, false));
    runBlock (processor);
    ASSERT_NE (RudikoProcessorProbe::engine (processor).sample, nullptr);
    EXPECT_EQ (RudikoProcessorProbe::engine (processor).sample->left.size(), 100u);

    // load then clear: nothing
    ASSERT_TRUE (processor.loadSample (b, false));
    processor.clearSample();
    runBlock (processor);
    EXPECT_EQ (RudikoProcessorProbe::engine (processor).sample, nullptr);
    EXPECT_TRUE (processor.samplePath.isEmpty());
}

TEST (SampleHandOver, CutsSoundingVoices)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("a.wav");
    // One second of a sine at 48 kHz, so the sample is clearly non-silent.
    ASSERT_TRUE (writeWav (file, 1, 48000, 48000, [] (int, int i)
                           {
                               return std::sin (i * 0.05f);
                           }));

    RudikoProcessor processor;
    processor.prepareToPlay (48000, 64);
    // The audition starts exactly one voice, giving the hand-over something to cut.
    processor.auditionRequest = 0.9f;
    runBlock (processor);
    int active = 0;
    for (auto& v : RudikoProcessorProbe::engine (processor).voices)
        active += v.active ? 1 : 0;
    ASSERT_EQ (active, 1);

    ASSERT_TRUE (processor.loadSample (file, false));
    // A single-sample block is enough to take the new sample, and taking it stops every voice.
    runBlock (processor, 1);
    for (auto& v : RudikoProcessorProbe::engine (processor).voices)
        EXPECT_FALSE (v.active);
}

TEST (SampleHandOver, FullRetireRingDefersTheChangeAndNeverLeaks)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("a.wav");
    ASSERT_TRUE (writeWav (file, 1, 100, 48000));

    RudikoProcessor processor;
    processor.prepareToPlay (48000, 64);
    // Without the timer running, 16 changes fill the ring (15 retired + 1 current).
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE (processor.loadSample (file, false));
        runBlock (processor);
    }
    // Fifteen samples that have been replaced wait in the ring.
    EXPECT_EQ (RudikoProcessorProbe::retiredWaiting (processor), 15);

    // This change finds the ring full. The block leaves both the pending and the current sample
    // exactly as they were.
    ASSERT_TRUE (processor.loadSample (file, false));
    auto* waiting = RudikoProcessorProbe::pendingSample (processor);
    auto* playing = RudikoProcessorProbe::currentSample (processor);
    runBlock (processor);
    EXPECT_EQ (RudikoProcessorProbe::pendingSample (processor), waiting) << "the change waits for room";
    EXPECT_EQ (RudikoProcessorProbe::currentSample (processor), playing);

    // The processor's timer frees the retired samples, and the waiting change goes through at the
    // next block.
    for (int i = 0; i < 100 && RudikoProcessorProbe::retiredWaiting (processor) > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (RudikoProcessorProbe::retiredWaiting (processor), 0);
    // Once the ring is empty, the next block takes the waiting sample as current and as the
    // engine's, and clears pending.
    runBlock (processor);
    EXPECT_EQ (RudikoProcessorProbe::currentSample (processor), waiting);
    EXPECT_EQ (RudikoProcessorProbe::engine (processor).sample, waiting);
    EXPECT_EQ (RudikoProcessorProbe::pendingSample (processor), nullptr);
    // the processor's destructor frees ring, pending and current (LeakSanitizer checks this)
}

TEST (SampleHandOver, BlocksWithoutAudioStillTakeTheSample)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("a.wav");
    ASSERT_TRUE (writeWav (file, 1, 100, 48000));
    RudikoProcessor processor;
    processor.prepareToPlay (48000, 64);
    ASSERT_TRUE (processor.loadSample (file, false));

    juce::AudioBuffer<float> mono (1, 64);
    juce::MidiBuffer midi;
    // A one-channel block renders no audio but still takes the pending sample into the engine.
    processor.processBlock (mono, midi);
    EXPECT_NE (RudikoProcessorProbe::engine (processor).sample, nullptr);
}
