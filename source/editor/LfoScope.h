#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One cycle of the LFO's shape with a dot at the right edge at the oscillator's current value.
// Bright while the LFO modulates something, dim otherwise. Fed by the main panel's tick.
class LfoScope : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    // Whether the LFO modulates anything: a slot with a target and a depth above 0.001.
    static bool isActive (float depth1, float dest1, float depth2, float dest2);

    // The shape's value at p (0..1 through the cycle), -1..1.
    static float shapeAt (int shape, float p);

    float shownValue = 2.0f; // outside -1..1 so the first tick always repaints
    int shownShape = -1;
    bool shownActive = false;
};
