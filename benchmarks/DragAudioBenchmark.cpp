// How long a click on "DRAG AUDIO" (or a drag beyond 3 pixels) takes until the file can be
// revealed or dragged: the whole render into a new file of the renders folder, WAV writing
// included. The button runs it on a worker thread, so the window keeps answering meanwhile.
#include "OfflineRender.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
// A private home for the library, removed afterwards.
struct ScratchHome
{
    juce::File folder;
    ScratchHome()
    {
        std::string pattern = "/tmp/rudiko-bench-XXXXXX";
        if (const char* tmp = std::getenv ("TMPDIR"); tmp != nullptr && *tmp != '\0')
            pattern = std::string (tmp) + "/rudiko-bench-XXXXXX";
        if (mkdtemp (pattern.data()) != nullptr)
        {
            folder = juce::File (pattern);
            setenv ("HOME", pattern.c_str(), 1);
        }
    }
    ~ScratchHome() { folder.deleteRecursively(); }
};

void set (RudikoProcessor& p, const char* id, float value)
{
    if (auto* param = p.parameters.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void renderButton (benchmark::State& state, bool everythingOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchHome home;
    RudikoProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    if (everythingOn)
    {
        // 16 bars from 1/2 to 1/64 at 60 BPM, every effect on, the LFO on two targets.
        processor.hostTempo.store (60.0f);
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>>{
                 { "length", 4 },
                 { "rateStart", 0 },
                 { "rateEnd", 8 },
                 { "humanize", 0.5f },
                 { "spread", 0.8f },
                 { "decay", 1.0f },
                 { "filterRes", 0.7f },
                 { "drive", 0.8f },
                 { "crush", 0.6f },
                 { "delayMix", 0.5f },
                 { "delayFeedback", 0.7f },
                 { "reverbMix", 0.6f },
                 { "reverbSize", 0.95f },
                 { "width", 1.6f },
                 { "lfoDest1", 1 },
                 { "lfoDepth1", 0.8f },
                 { "lfoDest2", 3 },
                 { "lfoDepth2", 0.7f } })
            set (processor, id, value);
    }

    for (auto _ : state)
    {
        const auto file = OfflineRender::renderToLibrary (processor, {});
        state.PauseTiming();
        file.deleteFile();
        state.ResumeTiming();
    }
}

void BM_DragAudioDefault (benchmark::State& state)
{
    renderButton (state, false);
}

void BM_DragAudio16BarsAt60EverythingOn (benchmark::State& state)
{
    renderButton (state, true);
}
} // namespace

BENCHMARK (BM_DragAudioDefault)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DragAudio16BarsAt60EverythingOn)->Unit (benchmark::kMillisecond);
