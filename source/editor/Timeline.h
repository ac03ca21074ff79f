#pragma once

#include "Schedule.h"
#include "Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The build-up as it would play: one bar per scheduled hit, the filter sweep, the pitch rise, the
// drop gap and the play cursor. It draws what the main panel's tick hands it; a click asks for
// one audition hit.
class Timeline : public juce::Component, public juce::SettableTooltipClient
{
public:
    Timeline();

    // Where things go in a w x h timeline for these settings.
    struct Layout
    {
        float capH = 0, y0 = 0, plotW = 0, plotH = 0, yBottom = 0;
        double lengthQuarters = 4, rollLength = 4;
        float xEnd = 0; // where the hits and the sweep end and the drop gap begins

        float xOf (double quarters) const { return (float) (quarters / lengthQuarters * plotW); }
    };
    static Layout layoutFor (const rk::RollSettings& roll, int w, int h);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    rk::Settings settings;                  // what to draw; set by the tick with lastKey
    double bpm = 124.0;                     // the host tempo the schedule is built for
    std::vector<float> lastKey;             // the tick's inputs as last compared
    float cursor = -1.0f;                   // play position in quarter notes, -1 when nothing plays
    std::function<void (float)> onAudition; // asks for one hit at this velocity

    rk::HitArray hits{}; // scratch for the schedule, so painting allocates nothing for it
};
