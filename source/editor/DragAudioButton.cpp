#include "DragAudioButton.h"

#include "Desktop.h"
#include "MidiExport.h"
#include "OfflineRender.h"
#include "PluginProcessor.h"

#include <atomic>

namespace
{
// What the external drag offers for file. On X11 the framework sends a plain path as "file://" +
// path, spaces and all, but passes a URI through as it is: so it gets a percent-encoded URI.
juce::String dragItemFor (const juce::File& file)
{
#if JUCE_LINUX
    return Desktop::fileUri (file);
#else
    return file.getFullPathName();
#endif
}
} // namespace

// One render in flight: what the message thread took from the processor when the gesture began,
// and what the worker reports back.
struct DragAudioButton::Job
{
    juce::File target;
    rk::Settings settings;
    int bars = 4;
    double bpm = 124.0;
    double sampleRate = 48000.0;
    juce::File sampleFile;
    bool forDrag = false;

    bool written = false; // set by the worker before finished
    std::atomic<bool> finished{ false };
};

DragAudioButton::DragAudioButton (RudikoProcessor& p, const juce::String& text) :
    PillButton (text), processor (p)
{
    startExternalDrag = [this] (const juce::File& file, std::function<void()> finished)
    {
        // Offered as a copy source: the host copies the file, the library keeps its render.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ dragItemFor (file) }, false, this,
                                                                           std::move (finished));
    };
    reveal = [] (const juce::File& file)
    {
        Desktop::showInFileManagerAsync (file);
    };
    isMouseStillDown = []
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };
    onClick = [this]
    {
        if (midiGesture)
            saveMidiAndReveal();
        else
            renderAndReveal();
    };
}

DragAudioButton::~DragAudioButton()
{
    stopTimer();
    // The worker touches the processor (it decodes the sample again), which outlives the editor.
    if (worker.joinable())
        worker.join();
}

juce::File DragAudioButton::render()
{
    return OfflineRender::renderToLibrary (processor, onStatus);
}

void DragAudioButton::mouseDown (const juce::MouseEvent& e)
{
    // Shift counts when the press begins, so letting go of it mid-drag keeps the gesture's kind.
    midiGesture = e.mods.isShiftDown();
    PillButton::mouseDown (e);
}

void DragAudioButton::mouseUp (const juce::MouseEvent& e)
{
    PillButton::mouseUp (e); // runs the click action of a click
    midiGesture = false;     // a later keyboard click is a plain one
}

void DragAudioButton::mouseDrag (const juce::MouseEvent& e)
{
    PillButton::mouseDrag (e);
    // One file per gesture: nothing more while one renders or its file is being dragged.
    if (dragging || rendering || e.getDistanceFromDragStart() <= dragThreshold)
        return;
    if (!midiGesture)
    {
        startRender (true);
        return;
    }
    // A failed write leaves dragging clear, so the next drag event of the gesture tries again.
    const auto file = MidiExport::writeToLibrary (processor, onStatus);
    if (file != juce::File())
        dragOut (file);
}

void DragAudioButton::saveMidiAndReveal()
{
    if (dragging || rendering)
        return;
    const auto file = MidiExport::writeToLibrary (processor, onStatus);
    if (file != juce::File())
        showSaved (file);
}

void DragAudioButton::renderAndReveal()
{
    if (dragging || rendering)
        return;
    startRender (false);
}

void DragAudioButton::startRender (bool forDrag)
{
    auto next = std::make_unique<Job>();
    next->target = OfflineRender::libraryTarget (processor);
    if (next->target == juce::File())
    {
        if (onStatus)
            onStatus (OfflineRender::writeFailedMessage);
        return;
    }
    next->settings = processor.readSettings();
    next->bars = OfflineRender::barsOf (next->settings);
    next->bpm = processor.hostTempo.load();
    next->sampleRate = processor.sampleRate;
    if (juce::File::isAbsolutePath (processor.samplePath))
        next->sampleFile = juce::File (processor.samplePath);
    next->forDrag = forDrag;

    if (worker.joinable())
        worker.join();
    job = std::move (next);
    rendering = true;
    worker = std::thread (
        [j = job.get(), &p = processor]
        {
            // A sample that can no longer be decoded leaves the synth snare alone.
            std::unique_ptr<rk::SampleData> sample;
            if (j->sampleFile != juce::File())
                sample = p.readSample (j->sampleFile);
            const auto rendered = OfflineRender::renderBuildUp (j->settings, j->bars, j->bpm, j->sampleRate, sample.get());
            j->written = OfflineRender::writeWav (rendered, j->target);
            j->finished.store (true);
        });
    startTimer (10);
}

void DragAudioButton::timerCallback()
{
    if (job == nullptr || job->finished.load())
        finishRender();
}

void DragAudioButton::finishRender()
{
    stopTimer();
    if (worker.joinable())
        worker.join();
    rendering = false;
    const auto done = std::move (job);
    if (done == nullptr)
        return;

    const auto& file = done->target;
    if (!done->written || !file.existsAsFile())
    {
        if (onStatus)
            onStatus (OfflineRender::writeFailedMessage);
        return;
    }

    if (done->forDrag && isMouseStillDown != nullptr && isMouseStillDown())
        dragOut (file);
    else
        showSaved (file); // a click, or a press let go before the file was ready
}

void DragAudioButton::dragOut (const juce::File& file)
{
    // Set before the drag starts: until the system reports the end, this gesture writes no more.
    dragging = true;
    if (onStatus)
        onStatus ("Rendered " + file.getFileName());
    juce::Component::SafePointer<DragAudioButton> self (this);
    const auto finished = [self]
    {
        if (self != nullptr)
            self->dragging = false;
    };
    if (startExternalDrag == nullptr || !startExternalDrag (file, finished))
        dragging = false;
}

void DragAudioButton::showSaved (const juce::File& file)
{
    if (reveal)
        reveal (file);
    if (onStatus)
        onStatus ("Saved " + file.getFileName());
}
