#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>

// What every fuzz target shares: a message manager for the processor, a private scratch folder
// (also the home folder, so the library never lands in a real one) and the checks after a run.
namespace FuzzSupport
{
// The per-process scratch folder, made atomically on first use and removed at exit.
inline const juce::File& scratch()
{
    // Never destroyed, so the exit handler can still read it after static destructors ran.
    static const std::string* path = []
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/rudiko-fuzz-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }
        auto* made = new std::string (pattern);
        std::atexit ([]
                     {
                         std::error_code ignored;
                         std::filesystem::remove_all (*path, ignored);
                     });
        return made;
    }();
    static const auto* folder = new juce::File (juce::String::fromUTF8 (path->c_str()));
    return *folder;
}

inline void setUp()
{
    setenv ("HOME", scratch().getFullPathName().toRawUTF8(), 1);
    // Never shut down: static destructors at exit would otherwise run after the framework's own.
    juce::initialiseJuce_GUI();
}

// Stops the run (a finding for the fuzzer, a failure for the replay) when a condition fails.
inline void require (bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Whatever the input, every parameter must end up a finite normalised value.
inline void requireSaneParameters (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter outside 0..1 or not finite");
    }
}
} // namespace FuzzSupport
