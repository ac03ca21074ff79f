#include "SafeXml.h"

#include <gtest/gtest.h>

TEST (SafeXml, NestingIsCountedAsTheParserWouldSeeIt)
{
    struct Case
    {
        juce::String text;
        int depth; // smallest limit the text passes
    };
    const Case cases[]{
        { "<a/>", 1 },
        { "<?xml version=\"1.0\"?><a><b/><b/></a>", 2 },
        { "<a><b><c x=\"1\"/></b></a>", 3 },
        { "<a x=\"<b>\" y='>'><b/></a>", 2 },                 // markup inside attribute values
        { "<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1 }, // comments and CDATA hold no elements
        { "<a><b></b><b></b><b></b></a>", 2 },                // siblings don't add up
        { "<a>" + juce::String::repeatedString ("<b>", 40) + juce::String::repeatedString ("</b>", 40) + "</a>", 41 },
        { "<a>text with > and &lt; inside</a>", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 60));
        EXPECT_TRUE (SafeXml::nestedAtMost (c.text, c.depth));
        EXPECT_FALSE (SafeXml::nestedAtMost (c.text, c.depth - 1));
    }
}

TEST (SafeXml, RefusesWhatTheParserWouldMistakeOrDieOn)
{
    const juce::String deep = "<a>" + juce::String::repeatedString ("<b>", 30000) + juce::String::repeatedString ("</b>", 30000) + "</a>";
    const juce::String refused[]{
        deep,
        "<RudikoPreset name=\"x\"",
        "<RudikoPreset name=\"x\" version=\"1\"\n  ",
        "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>",
        "",
        "no markup",
        // Markup the parser reads differently from a naive scan, hiding how deep it nests.
        "<r><?x " + juce::String::repeatedString ("</a>", 40) + " ?>" + juce::String::repeatedString ("<a>", 40) + "</r>",
        "<r><p b'>" + juce::String::repeatedString ("<a>", 40) + "</r>",
        "<root><r a=\"&#x\"><q b=\"" + juce::String::repeatedString ("<a>", 40) + "\"/></root>",
        "<root>&q <z b=\";" + juce::String::repeatedString ("<a>", 40) + "\"/></root>",
        "<root><r a=\"&#1\" b=\"1234567890\">" + juce::String::repeatedString ("<a>", 40) + "</root>",
        // An instruction right before text sends the parser round a loop without end.
        "<r><?x?>a</r>",
        "<r>  <?x?>a</r>",
    };
    for (const auto& text : refused)
        EXPECT_EQ (SafeXml::parse (text), nullptr) << text.substring (0, 60);

    const auto shallow = SafeXml::parse ("<a>" + juce::String::repeatedString ("<b>", SafeXml::maximumDepth - 1) + juce::String::repeatedString ("</b>", SafeXml::maximumDepth - 1) + "</a>\n");
    ASSERT_NE (shallow, nullptr);
    EXPECT_EQ (shallow->getTagName(), "a");
}
