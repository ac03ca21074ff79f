// The audio thread plays while the message thread loads, clears and frees samples thousands of
// times. Run under ThreadSanitizer and AddressSanitizer by scripts/sanitize.sh.
#include "PluginProcessor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// thread_local, so only the thread that sets the flag is counted; the message thread below
// allocates freely while loading.
thread_local bool countThisThread = false;
std::atomic<long> audioThreadHeapCalls{ 0 };

void* allocate (std::size_t size)
{
    if (countThisThread)
        audioThreadHeapCalls.fetch_add (1, std::memory_order_relaxed);
    // A size of 0 becomes 1; failure throws bad_alloc, as a throwing new must.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr && countThisThread)
        audioThreadHeapCalls.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}
} // namespace

// Only plain and array new and their deletes come through here.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }

TEST (SampleStress, LoadsAndClearsWhileAudioRuns)
{
    ScratchFolder scratch;
    const juce::File files[]{ scratch.file ("a.wav"), scratch.file ("b.wav") };
    ASSERT_TRUE (writeWav (files[0], 2, 2000, 44100, [] (int, int i)
                           {
                               return 0.5f * std::sin (0.01f * static_cast<float> (i));
                           }));
    ASSERT_TRUE (writeWav (files[1], 1, 3000, 48000, [] (int, int i)
                           {
                               return 0.3f * std::sin (0.02f * static_cast<float> (i));
                           }));

    auto processor = std::make_unique<RudikoProcessor>();
    // Prepared for 64-sample blocks, the size the audio thread uses.
    processor->prepareToPlay (48000.0, 64);
    // every block plays sample hits: a fast roll, latched
    for (const auto& [id, plain] : { std::pair<const char*, float>{ "rateStart", 8.0f }, { "rateEnd", 8.0f }, { "latch", 1.0f }, { "length", 0.0f } })
    {
        auto* p = processor->parameters.getParameter (id);
        // Set before the audio thread starts, so no parameter write runs alongside processBlock.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    std::atomic<bool> stop{ false };
    std::atomic<long> blocks{ 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;
                           // Reserved up front, so adding the note-on on the audio thread need not
                           // grow the buffer.
                           midi.ensureSize (64);
                           countThisThread = true;
                           while (!stop.load())
                           {
                               if (blocks.load() % 200 == 0)
                                   midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
                               processor->processBlock (buffer, midi);
                               // A non-finite sample aborts the whole process, which the sanitizer
                               // run reports as a failure.
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 64; ++i)
                                       if (!std::isfinite (buffer.getSample (c, i)))
                                           std::abort();
                               blocks.fetch_add (1);
                           }
                           countThisThread = false;
                       });

    // This thread is the message thread: it loads, clears, and lets the retire timer run.
    for (int i = 0; i < 3000; ++i)
    {
        // Iterations where i % 7 == 3 clear the sample; the rest load a.wav and b.wav in turn.
        if (i % 7 == 3)
            processor->clearSample();
        else
            ASSERT_TRUE (processor->loadSample (files[i % 2], false));

        if (i % 50 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    // let the audio thread take the last request before stopping
    const long target = blocks.load() + 10;
    while (blocks.load() < target)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (audioThreadHeapCalls.load(), 0) << "the audio thread must never allocate or free";
    processor.reset(); // frees the ring, pending and current sample: LeakSanitizer checks nothing is left
}

int main (int argc, char** argv)
{
    // Sets up JUCE's message manager, which the processor and the dispatch loop above need.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
