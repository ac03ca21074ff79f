#pragma once

#include "PillButton.h"

#include <functional>
#include <memory>
#include <thread>

class RudikoProcessor;

// The "DRAG AUDIO" button: renders the build-up and drags the file out of the editor. A long
// build-up takes a few hundred milliseconds to render, so the render runs on a worker thread
// and the window stays responsive; the drag (or the reveal) starts when the file is complete.
// With Shift held at the press, the same gestures write the build-up as a MIDI file instead: that
// takes no audio render, so it happens at once on the message thread.
class DragAudioButton : public PillButton, private juce::Timer
{
public:
    DragAudioButton (RudikoProcessor& processor, const juce::String& text);
    ~DragAudioButton() override;

    // Renders the build-up into a new file of the renders folder and waits for it; empty after
    // reporting a failure.
    juce::File render();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    // The click action: renders, then shows the file in the file manager.
    void renderAndReveal();

    // The Shift-click action: writes a new MIDI file into the renders folder and shows it.
    void saveMidiAndReveal();

    // Pointer travel from the press, in pixels, beyond which a press becomes a drag-out.
    static constexpr int dragThreshold = 3;

    std::function<void (const juce::String&)> onStatus;
    RudikoProcessor& processor;
    bool dragging = false;
    bool rendering = false;   // a render of this button is running on the worker
    bool midiGesture = false; // Shift was held when the current press began

    // Hands file to the system as an external drag and calls finished when the drop or cancel
    // is over; false when no drag could be started. Tests replace it.
    std::function<bool (const juce::File& file, std::function<void()> finished)> startExternalDrag;

    // Shows a rendered file in the file manager. Tests replace it.
    std::function<void (const juce::File&)> reveal;

    // Whether the press that started a drag-out still holds, so the finished file can be dragged.
    std::function<bool()> isMouseStillDown;

private:
    struct Job;

    void startRender (bool forDrag);
    void timerCallback() override;
    void finishRender();
    void dragOut (const juce::File& file);
    void showSaved (const juce::File& file);

    std::unique_ptr<Job> job;
    std::thread worker;
};
