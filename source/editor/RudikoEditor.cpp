#include "RudikoEditor.h"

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
    g.fillAll (juce::Colour (0xff05060b));
}

void RudikoEditor::resized()
{
    generic.setBounds (getLocalBounds());
}
