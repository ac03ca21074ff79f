#pragma once

#include "PillButton.h"

#include <functional>

class RudikoProcessor;

// The "DRAG AUDIO" button: renders the build-up and drags the file out of the editor.
class DragAudioButton : public PillButton
{
public:
    DragAudioButton (RudikoProcessor& processor, const juce::String& text);

    std::function<void (const juce::String&)> onStatus;
    RudikoProcessor& processor;
    bool dragging = false;
};
