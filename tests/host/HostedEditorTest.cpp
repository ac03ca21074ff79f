// The editor as a host shows it: opened in a window through the host's VST3 view, resized by the
// host, closed again, many times over while the audio thread plays. scripts/sanitize.sh runs this
// under AddressSanitizer with the framework's debug checks on, where an assertion prints
// "JUCE Assertion failure" to stderr.
#include "HostedRudiko.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Plays blocks with a note now and then, as a host's audio thread would, until stopped.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) :
        plugin (p), thread ([this]
                            {
                                run();
                            })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks{ 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (!stop)
        {
            midi.clear();
            if (blocks % 100 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
            buffer.clear();
            plugin.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{ false };
    std::thread thread;
};

// Captures what the process writes to stderr between construction and text().
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        saved = dup (2);
        file = std::tmpfile();
        if (file != nullptr)
            dup2 (fileno (file), 2);
    }

    ~StderrCapture() { restore(); }

    juce::String text()
    {
        restore();
        if (file == nullptr)
            return {};
        std::rewind (file);
        juce::String out;
        char chunk[4096];
        while (const auto n = std::fread (chunk, 1, sizeof chunk, file))
            out += juce::String::fromUTF8 (chunk, static_cast<int> (n));
        return out;
    }

private:
    void restore()
    {
        if (saved >= 0)
        {
            std::fflush (stderr);
            dup2 (saved, 2);
            close (saved);
            saved = -1;
        }
    }

    int saved = -1;
    std::FILE* file = nullptr;
};
} // namespace

TEST (HostedEditor, OpensResizesAndClosesWhileAudioPlays)
{
    auto plugin = hosted::create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    StderrCapture captured;
    {
        AudioThread audio (*plugin);
        for (int cycle = 0; cycle < 100; ++cycle)
        {
            SCOPED_TRACE (cycle);
            juce::DocumentWindow window ("Rudiko", juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (false);
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            pumpMessages (cycle == 0 ? 200 : 5);

            if (cycle == 0 || cycle == 99)
            {
                EXPECT_EQ (editor->getWidth(), 1240);
                EXPECT_EQ (editor->getHeight(), 750);

                // The host drags the window narrower: the editor follows at its own aspect ratio.
                editor->setSize (930, 562);
                pumpMessages (100);
                EXPECT_NEAR (editor->getWidth(), 930, 2);
                EXPECT_NEAR (static_cast<double> (editor->getWidth()) / editor->getHeight(), 1240.0 / 750.0, 0.01);
            }

            window.clearContentComponent();
            editor.reset();
            pumpMessages (1);
        }
        EXPECT_GT (audio.blocks.load(), 0);
    }

    const auto errors = captured.text();
    EXPECT_FALSE (errors.contains ("JUCE Assertion failure")) << errors;
}
