#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's rounded button, in three styles: primary (the play button), toggle (a lit
// on-colour) and plain.
class PillButton : public juce::Button
{
public:
    explicit PillButton (const juce::String& text);

    juce::Colour onColour{ 0x00000000 }; // a visible on-colour selects the toggle style
    bool isPrimary = false;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
