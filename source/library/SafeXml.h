#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parsing XML that comes from outside (preset files, a host's saved state). The framework's
// parser recurses once per nested element and accepts a document cut off inside its root's start
// tag as a whole root; documents like that are refused here before they are parsed.
namespace SafeXml
{
// Far deeper than any preset or state the instrument writes (two levels), far shallower than
// what exhausts a thread's stack.
inline constexpr int maximumDepth = 16;

// True when text is valid UTF-8, the parser would nest no element in it deeper than maxDepth (the
// root counts as 1), and would not go round a loop without end on it.
bool nestedAtMost (const juce::String& text, int maxDepth);

// The document's root, or null when text is not XML, is not valid UTF-8, carries a DTD (whose entities could expand
// without bound), does not end with a tag, or nests deeper than maximumDepth.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// The same for raw bytes read from outside: the text ends at the first zero byte, a UTF-8 byte
// order mark is skipped, and anything that is not strict UTF-8 is refused before a string is
// made of it (the framework's string keeps or rewrites broken sequences, and its readers then
// step past the text's end).
std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t size);
} // namespace SafeXml
