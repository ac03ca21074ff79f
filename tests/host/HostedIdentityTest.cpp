/*
 * Checks the built bundle as a host's scanner and loader see it: one plug-in class with fixed
 * name, vendor, version, category and channel counts, and an instance whose MIDI flags, tail and
 * buses match. The expected unique ID is computed from the two four-character codes with the same
 * running hash the host applies, so a change of either code fails the scan test.
 */
#include "HostedRudiko.h"

#include <gtest/gtest.h>

namespace
{
// Packs the four characters big-endian, the first in the top byte; the cast through unsigned char
// keeps bytes above 127 from sign-extending into the upper bits. For example "ABCD" packs to
// 0x41424344.
juce::uint32 fourCharCode (const char (&code)[5])
{
    return (static_cast<juce::uint32> (static_cast<unsigned char> (code[0])) << 24)
           | (static_cast<juce::uint32> (static_cast<unsigned char> (code[1])) << 16)
           | (static_cast<juce::uint32> (static_cast<unsigned char> (code[2])) << 8)
           | static_cast<juce::uint32> (static_cast<unsigned char> (code[3]));
}

// The identifier JUCE's host derives from a component class ID: a running hash over its four
// 32-bit words. The framework's client builds the processor's class ID from two fixed words
// followed by the manufacturer code and the plug-in code.
int hostUniqueId (const char (&manufacturer)[5], const char (&plugin)[5])
{
    const juce::uint32 words[] = { 0xABCDEF01u, 0x9182FAEBu, fourCharCode (manufacturer), fourCharCode (plugin) };
    // The multiply-and-add wraps modulo 2^32 because the arithmetic is unsigned.
    juce::uint32 value = 0;
    for (auto word : words)
        value = value * 31u + word;
    // The cast reinterprets bit 31 as a sign, so the result can be negative, which is the int form
    // the description holds.
    return static_cast<int> (value);
}

TEST (HostedIdentity, TheBundleOffersOneDrumInstrument)
{
    ASSERT_TRUE (hosted::bundle().isDirectory()) << hosted::bundle().getFullPathName();
    const auto types = hosted::scanBundle();
    // Exactly one class: a bundle offering a second one fails here before any field is read.
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types.getFirst();

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Rudiko");
    EXPECT_EQ (d.manufacturerName, "Bramblework");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Instrument|Drum");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.uniqueId, hostUniqueId ("Tlmk", "Rdko"));
}

TEST (HostedIdentity, AnInstanceTakesMidiAndWritesOneStereoOutput)
{
    auto plugin = hosted::create();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Rudiko");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 6.0);

    // No input bus at all, not merely a disabled one.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    const auto* output = plugin->getBus (false, 0);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

} // namespace
