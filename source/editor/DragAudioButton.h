#pragma once

#include "PillButton.h"

#include <functional>

class RudikoProcessor;

// The "DRAG AUDIO" button: renders the build-up and drags the file out of the editor.
class DragAudioButton : public PillButton
{
public:
    DragAudioButton (RudikoProcessor& processor, const juce::String& text);

    // Renders the build-up into a new file of the renders folder; empty after reporting a failure.
    juce::File render();

    void mouseDrag (const juce::MouseEvent&) override;

    // Pointer travel from the press, in pixels, beyond which a press becomes a drag-out.
    static constexpr int dragThreshold = 3;

    std::function<void (const juce::String&)> onStatus;
    RudikoProcessor& processor;
    bool dragging = false;

    // Hands file to the system as an external drag and calls finished when the drop or cancel
    // is over; false when no drag could be started. Tests replace it.
    std::function<bool (const juce::File& file, std::function<void()> finished)> startExternalDrag;

    // Shows a rendered file in the file manager. Tests replace it.
    std::function<void (const juce::File&)> reveal;

    // The click action: renders, then shows the file in the file manager.
    void renderAndReveal();
};
