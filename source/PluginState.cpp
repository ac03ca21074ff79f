#include "PluginProcessor.h"

namespace
{
const juce::Identifier stateVersionId{ "stateVersion" };
const juce::Identifier samplePathId{ "samplePath" };
const juce::Identifier presetNameId{ "presetName" };

// The framework's XML parser takes a document cut off inside the root's start tag as a root
// without children; restoring it would reset every parameter. A whole document ends with '>'.
bool endsWithATag (const void* data, int size)
{
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (size - 8, length));
    return text.trimEnd().endsWithChar ('>');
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

    const auto xml = getXmlFromBinary (data, size);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;
    if (!endsWithATag (data, size))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;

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
