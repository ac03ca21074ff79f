#include "DragAudioButton.h"

DragAudioButton::DragAudioButton (RudikoProcessor& p, const juce::String& text) :
    PillButton (text), processor (p) {}
