#pragma once

#include <juce_core/juce_core.h>

// The library on disk: (Music folder)/Bramblework/Rudiko with Samples, Presets and Renders.
// Message thread; folders are created on demand and never removed.
namespace Library
{
// Extensions of the audio files the library lists and takes, for juce::File::hasFileExtension.
inline constexpr const char* sampleExtensions = "wav;aif;aiff;flac;mp3;ogg;m4a;caf";

// The same extensions as a file-chooser wildcard.
inline constexpr const char* sampleWildcard = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf";

// The library's root folder, created when missing (returned even when creation fails).
juce::File root();

// root()/Samples, created when missing.
juce::File samplesFolder();

// root()/Presets, created when missing.
juce::File presetsFolder();

// root()/Renders, created when missing.
juce::File rendersFolder();

// Files (not folders) directly inside folder matching wildcard, in natural case-insensitive name order.
juce::Array<juce::File> sortedFiles (const juce::File& folder, const juce::String& wildcard);

// The file called fileName directly inside folder, or an empty juce::File when fileName is not a
// plain name there (empty, "." or "..", or holding a path separator). Unlike getChildFile it
// never reads a leading '~' as a home folder, so a name taken from a user stays in the folder.
juce::File fileIn (const juce::File& folder, const juce::String& fileName);

// Copies source into the samples folder under a free numbered name, reusing a same-named file of
// equal size. Returns the library file, or an empty juce::File on failure. Never overwrites.
juce::File importSample (const juce::File& source);
} // namespace Library
