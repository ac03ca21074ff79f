#pragma once

#include "PluginProcessor.h"

// The processor's internals, for the tests of the sample hand-over and the event path that must
// see what the audio thread holds. Everything else in the tests goes through the public face.
struct RudikoProcessorProbe
{
    static rk::Engine& engine (RudikoProcessor& p) { return p.engine; }
    static rk::SampleData* pendingSample (const RudikoProcessor& p) { return p.pendingSample.load(); }
    static bool clearRequested (const RudikoProcessor& p) { return p.sampleClearRequested.load(); }
    static const rk::SampleData* currentSample (const RudikoProcessor& p) { return p.currentSample; }
    static int retiredWaiting (const RudikoProcessor& p) { return p.retiredSamples.getNumReady(); }
};
