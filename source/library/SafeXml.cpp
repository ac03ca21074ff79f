#include "SafeXml.h"

#include <string_view>

namespace SafeXml
{
namespace
{
    // Index just past the first occurrence of what at or after from, or the end when there is none.
    size_t skipPast (std::string_view text, size_t from, std::string_view what)
    {
        const auto found = text.find (what, from);
        return found == std::string_view::npos ? text.size() : found + what.size();
    }
} // namespace

bool nestedAtMost (const juce::String& document, int maxDepth)
{
    // Markup characters are single bytes in UTF-8, so the raw bytes are scanned.
    const std::string_view text (document.toRawUTF8(), document.getNumBytesAsUTF8());
    int depth = 0;
    size_t i = text.find ('<');
    while (i < text.size())
    {
        const auto rest = text.substr (i);
        if (rest.substr (0, 4) == "<!--")
            i = skipPast (text, i + 4, "-->");
        else if (rest.substr (0, 9) == "<![CDATA[")
            i = skipPast (text, i + 9, "]]>");
        else if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!'))
            i = skipPast (text, i + 2, ">");
        else if (rest.size() > 1 && rest[1] == '/')
        {
            --depth;
            i = skipPast (text, i + 2, ">");
        }
        else
        {
            // A start tag; '>' may stand inside a quoted attribute value.
            char quote = 0, previous = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j)
            {
                const char c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            // A self-closed element is as deep as an open one, it just ends at once.
            if (depth + 1 > maxDepth)
                return false;
            if (previous != '/')
                ++depth;
            i = j + 1;
        }
        i = text.find ('<', i);
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return nullptr;
    if (!text.trimEnd().endsWithChar ('>'))
        return nullptr;
    if (!nestedAtMost (text, maximumDepth))
        return nullptr;
    return juce::XmlDocument::parse (text);
}
} // namespace SafeXml
