// Paint times of the editor, rendered in software into images of the window's size. The editor
// repaints on a 33 ms tick, so each result is also given as a percentage of that tick ("tick_%").

#include "Knob.h"
#include "PluginProcessor.h"
#include "RudikoEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace
{
constexpr double tickSeconds = 0.033;

void setParameter (RudikoProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// This thread's CPU time per iteration as a percentage of the editor's tick. CPU time rather
// than wall time, so that other work on a shared machine does not count.
struct TickShare
{
    explicit TickShare (benchmark::State& s) :
        state (s) {}
    ~TickShare()
    {
        const double seconds = threadSeconds() - start;
        if (state.iterations() > 0)
            state.counters["tick_%"] = 100.0 * seconds / (double) state.iterations() / tickSeconds;
    }

    benchmark::State& state;
    const double start = threadSeconds();
};

// The longest roll: 16 bars of 1/64 notes, 1024 hits, with the cursor half-way.
void BM_TimelineLongestRoll (benchmark::State& state)
{
    const int scale = (int) state.range (0);
    Timeline timeline;
    timeline.settings.roll.length = 4;
    timeline.settings.roll.rateStart = 8;
    timeline.settings.roll.rateEnd = 8;
    timeline.cursor = 32.0f;
    timeline.setBounds (0, 0, 912, 176);
    if (rk::buildSchedule (timeline.settings.roll, timeline.bpm, timeline.hits) != 1024)
        state.SkipWithError ("the longest roll should have 1024 hits");

    juce::Image image (juce::Image::ARGB, 912 * scale, 176 * scale, true, juce::SoftwareImageType());
    TickShare share (state);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        timeline.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (BM_TimelineLongestRoll)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// The whole editor as the default preset shows it, playing.
void BM_WholePanel (benchmark::State& state)
{
    const int scale = (int) state.range (0);
    RudikoProcessor processor;
    RudikoEditor editor (processor);
    editor.setSize (MainPanel::canvasWidth * scale, MainPanel::canvasHeight * scale);
    processor.playing.store (true);
    processor.playPosition.store (6.0f);
    editor.timerCallback();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    TickShare share (state);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (BM_WholePanel)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// A tick while a roll plays repaints the timeline only: its paint inside the full editor image.
void BM_PlayingTickRepaint (benchmark::State& state)
{
    RudikoProcessor processor;
    RudikoEditor editor (processor);
    processor.playing.store (true);
    editor.timerCallback();
    auto& timeline = editor.panel.timeline;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    float position = 0.0f;
    TickShare share (state);
    for (auto _ : state)
    {
        position = position > 15.0f ? 0.0f : position + 0.13f;
        processor.playPosition.store (position);
        editor.timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (timeline.getBounds());
        editor.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (BM_PlayingTickRepaint)->Unit (benchmark::kMillisecond);

// A tick when nothing changes: the comparisons alone, no repaint. At 30 ticks a second, "tick_%"
// divided by 3.3 is the idle editor's share of a core.
void BM_IdleTick (benchmark::State& state)
{
    RudikoProcessor processor;
    RudikoEditor editor (processor);
    editor.timerCallback();
    TickShare share (state);
    for (auto _ : state)
        editor.timerCallback();
}
BENCHMARK (BM_IdleTick)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // The editor's sample browser makes the library folders: keep them out of the real home.
    std::string home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("rudiko-bench-XXXXXX")
                           .getFullPathName()
                           .toStdString();
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    juce::File (home).deleteRecursively();
    return result;
}
