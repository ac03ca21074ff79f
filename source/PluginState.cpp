#include "PluginProcessor.h"
#include "SafeXml.h"

#include <cmath>

namespace
{
const juce::Identifier stateVersionId{ "stateVersion" };
const juce::Identifier samplePathId{ "samplePath" };
const juce::Identifier presetNameId{ "presetName" };

// The text of the framework's XML state block, parsed with the checks outside input needs.
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int size)
{
    constexpr juce::uint32 magic = 0x21324356; // the framework's copyXmlToBinary
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;
    return SafeXml::parseUtf8 (static_cast<const char*> (data) + 8, static_cast<size_t> (juce::jmin (size - 8, length)));
}

// A value the host can't hold counts as missing: the parameter takes its default.
void forgetNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty ("value") && !std::isfinite (static_cast<double> (child["value"])))
            child.removeProperty ("value", nullptr);
}
} // namespace

void RudikoProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.setProperty (stateVersionId, 1, nullptr);
    state.setProperty (samplePathId, samplePath, nullptr);
    state.setProperty (presetNameId, presetName, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void RudikoProcessor::setStateInformation (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    const auto xml = parseStateBlock (data, size);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;
    forgetNonFiniteValues (tree);

    if (tree.hasProperty (presetNameId))
        presetName = tree[presetNameId].toString();

    const auto path = tree[samplePathId].toString();
    // The sample comes first: loading raises a quiet sample level, and the restored tree then
    // puts the saved level back.
    const bool loaded = path.isNotEmpty() && loadSample (juce::File (path), false);
    if (!loaded && (samplePath.isNotEmpty() || path.isNotEmpty()))
        clearSample();

    parameters.replaceState (tree);

    // Parameters that the state lacked took their defaults; write them into the tree so the next
    // save carries a value for every parameter.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto child = parameters.state.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid() && !child.hasProperty ("value"))
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        }
}
