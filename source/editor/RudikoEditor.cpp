#include "RudikoEditor.h"

namespace
{
const juce::Colour background (0xff05060b);
const juce::Colour frame (0xff1c2542);
constexpr int margin = 16;
} // namespace

RudikoEditor::RudikoEditor (RudikoProcessor& processor) :
    juce::AudioProcessorEditor (processor),
    generic (processor)
{
    addAndMakeVisible (generic);
    setSize (1240, 750);
}

RudikoEditor::~RudikoEditor() = default;

void RudikoEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (frame);
    g.drawRect (getLocalBounds().reduced (margin - 1), 1);
}

void RudikoEditor::resized()
{
    generic.setBounds (getLocalBounds().reduced (margin));
}
