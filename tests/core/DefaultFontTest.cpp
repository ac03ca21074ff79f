// The editor draws every text in the framework's default sans-serif and monospaced typefaces. On a
// machine without fonts they resolve to nothing and every caption silently vanishes, so this
// fails first. No display is needed: the lookup reads the font folders only.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
struct DefaultFace
{
    const char* what;
    juce::String placeholderName; // the framework's stand-in, resolved to a real family
};

void PrintTo (const DefaultFace& c, std::ostream* os) { *os << c.what; }

class DefaultTypeface : public ::testing::TestWithParam<DefaultFace>
{
};

TEST_P (DefaultTypeface, ResolvesToARealFaceWithGlyphsInBold)
{
    const auto& c = GetParam();
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no fonts installed at all";

    for (const bool bold : { false, true })
    {
        const juce::Font font (c.placeholderName, 14.0f, bold ? juce::Font::bold : juce::Font::plain);
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);

        const auto family = typeface->getName();
        EXPECT_TRUE (family.isNotEmpty()) << "bold " << bold;
        EXPECT_NE (family, c.placeholderName) << "bold " << bold;
        if (bold)
        {
            EXPECT_TRUE (juce::Font::findAllTypefaceStyles (family).contains ("Bold")) << family;
        }

        // A face the framework could not open has no glyph outlines and no widths.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("R", glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1) << family;
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty()) << family;
        EXPECT_GT (font.getStringWidthFloat ("RUDIKO 124.0 BPM"), 50.0f) << family;
    }
}

INSTANTIATE_TEST_SUITE_P (SansAndMono,
                          DefaultTypeface,
                          ::testing::Values (DefaultFace{ "sans-serif", juce::Font::getDefaultSansSerifFontName() },
                                             DefaultFace{ "monospaced", juce::Font::getDefaultMonospacedFontName() }));
} // namespace
