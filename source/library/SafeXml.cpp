#include "SafeXml.h"

#include <algorithm>

namespace SafeXml
{
namespace
{
    // Follows the framework's XML parser token by token, keeping only how deep it would recurse. The
    // parser calls itself once per element; this walk keeps a counter instead. Where the two read the
    // same text differently, a hostile document could hide its depth, so each step below mirrors the
    // parser's own (XmlDocument::readNextElement, readChildElements, skipNextWhiteSpace).
    class DepthWalk
    {
    public:
        explicit DepthWalk (const juce::String& text) :
            input (text.getCharPointer()) {}

        enum class Result
        {
            withinLimit,
            tooDeep,
            parserWouldLoop
        };

        Result run (int maxDepth)
        {
            skipWhiteSpace(); // the declaration, comments and instructions before the root
            if (outOfData || *input != '<')
                return Result::withinLimit;

            int depth = 0;
            bool atElement = true; // else at the top of the current element's child loop
            for (;;)
            {
                if (atElement)
                {
                    const auto tag = readStartTag();
                    if (tag == Tag::open)
                    {
                        if (++depth > maxDepth)
                            return Result::tooDeep;
                    }
                    else if (tag == Tag::none)
                    {
                        // The parser gives up on the parent element as well.
                        if (depth == 0 || --depth == 0)
                            return Result::withinLimit;
                    }
                    else if (depth + 1 > maxDepth)
                    {
                        return Result::tooDeep; // a leaf is as deep as an open element
                    }
                    else if (depth == 0)
                    {
                        return Result::withinLimit;
                    }
                    atElement = false;
                    continue;
                }

                const auto beforeWhiteSpace = input;
                skipWhiteSpace();
                if (outOfData)
                    return Result::withinLimit;

                if (*input == '<')
                {
                    if (input[1] == '/')
                    {
                        const auto close = input.indexOf (static_cast<juce::juce_wchar> ('>'));
                        if (close >= 0)
                            input += close + 1;
                        if (--depth == 0)
                            return Result::withinLimit;
                    }
                    else if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        input += 9;
                        const auto end = input.indexOf (juce::CharPointer_ASCII ("]]>"));
                        if (end < 0)
                            return Result::withinLimit;
                        input += end + 3;
                    }
                    else
                    {
                        atElement = true;
                    }
                    continue;
                }

                // Character data: the parser steps back over the white space and reads text up to
                // the next tag. Text that ends before it began (an instruction right before it) makes
                // the parser go round this loop for ever.
                input = beforeWhiteSpace;
                const auto textStart = input;
                if (!readText())
                    return Result::withinLimit;
                if (input == textStart)
                    return Result::parserWouldLoop;
            }
        }

    private:
        enum class Tag
        {
            none, // no tag name: the parser returns no element
            leaf, // an element without children (self-closed, or its start tag broke off)
            open  // its children follow
        };

        // The parser's own rule: a fixed set below 160, letters and digits above.
        static bool isIdentifierChar (juce::juce_wchar c) noexcept
        {
            if (c < 160)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || c == '_' || c == '-' || c == ':' || c == '.';
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static juce::String::CharPointerType endOfToken (juce::String::CharPointerType p) noexcept
        {
            while (isIdentifierChar (*p))
                ++p;
            return p;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                --input;
            }
            return c;
        }

        void skipWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();
                if (input.isEmpty())
                {
                    outOfData = true;
                    return;
                }
                if (*input != '<')
                    return;

                const char* closer = nullptr;
                int opener = 0;
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    closer = "-->";
                    opener = 4;
                }
                else if (input[1] == '?')
                {
                    closer = "?>";
                    opener = 2;
                }
                else
                {
                    return;
                }

                input += opener;
                const auto end = input.indexOf (juce::CharPointer_ASCII (closer));
                if (end < 0)
                {
                    outOfData = true;
                    return;
                }
                input += end + static_cast<int> (strlen (closer));
            }
        }

        Tag readStartTag()
        {
            ++input; // '<'
            auto end = endOfToken (input);
            if (end == input)
            {
                skipWhiteSpace();
                end = endOfToken (input);
                if (end == input)
                    return Tag::none;
            }
            input = end;

            for (;;)
            {
                skipWhiteSpace();
                const auto c = *input;
                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Tag::leaf;
                }
                if (c == '>')
                {
                    ++input;
                    return Tag::open;
                }
                if (!isIdentifierChar (c))
                    return Tag::leaf;

                input = endOfToken (input);
                skipWhiteSpace();
                if (readNextChar() != '=')
                    return Tag::leaf;
                skipWhiteSpace();
                const auto quote = *input;
                if (quote != '"' && quote != '\'')
                    return Tag::leaf;
                readQuotedString();
            }
        }

        void readQuotedString()
        {
            const auto quote = readNextChar();
            while (!outOfData)
            {
                const auto c = readNextChar();
                if (c == quote)
                    return;
                --input;

                if (c == '&')
                {
                    skipEntity();
                    continue;
                }
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        ++input;
                        return;
                    }
                    if (character == '&')
                        break;
                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    ++input;
                }
            }
        }

        // What the parser steps over for an entity (XmlDocument::readEntity). Unknown names run to the
        // next ';', wherever it is, and character references take up to a dozen characters of anything.
        void skipEntity()
        {
            ++input; // '&'
            for (const char* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const int length = static_cast<int> (strlen (known));
                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (known), length) == 0)
                {
                    input += length;
                    return;
                }
            }

            if (*input == '#')
            {
                ++input;
                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    for (int digits = 0; input[0] != ';'; ++input)
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                            break;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    for (int digits = 0;; ++input)
                    {
                        if (input[0] == 0)
                            return;
                        if (input[0] == ';' || ++digits > 12)
                            break;
                    }
                }
                else
                {
                    return;
                }
                if (*input != 0) // the parser steps on regardless, even past the end
                    ++input;
                return;
            }

            const auto semicolon = input.indexOf (static_cast<juce::juce_wchar> (';'));
            if (semicolon < 0)
            {
                outOfData = true;
                return;
            }
            input += semicolon + 1;
        }

        // False when the text runs to the end of the document.
        bool readText()
        {
            for (;;)
            {
                const auto c = *input;
                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto end = input.indexOf (juce::CharPointer_ASCII ("-->"));
                        if (end < 0)
                            return false;
                        input += end + 3;
                        continue;
                    }
                    return true;
                }
                if (c == 0)
                    return false;
                if (c == '&')
                {
                    skipEntity();
                    if (outOfData)
                        return false;
                    continue;
                }
                ++input;
            }
        }

        juce::String::CharPointerType input;
        bool outOfData = false;
    };
} // namespace

namespace
{
    bool isValidUtf8 (const juce::String& text)
    {
        // A lead byte promising more bytes than follow would make any reader, the parser included,
        // step over the text's end.
        return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
    }
} // namespace

bool nestedAtMost (const juce::String& text, int maxDepth)
{
    return isValidUtf8 (text) && DepthWalk (text).run (maxDepth) == DepthWalk::Result::withinLimit;
}

namespace
{
    // RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
    bool isStrictUtf8 (const unsigned char* bytes, size_t size)
    {
        for (size_t i = 0; i < size;)
        {
            const unsigned char lead = bytes[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            juce::uint32 code = 0;
            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2, code = lead & 0x1fu;
            else if (lead >= 0xe0 && lead <= 0xef)
                length = 3, code = lead & 0x0fu;
            else if (lead >= 0xf0 && lead <= 0xf4)
                length = 4, code = lead & 0x07u;
            else
                return false;

            if (size - i < length)
                return false;
            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (bytes[i + k] & 0x3fu);
            }
            if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff))
                || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += length;
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t size)
{
    if (data == nullptr)
        return nullptr;
    auto* bytes = static_cast<const unsigned char*> (data);
    size = static_cast<size_t> (std::find (bytes, bytes + size, 0) - bytes);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    if (size == 0 || !isStrictUtf8 (bytes, size))
        return nullptr;
    return parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (size)));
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
