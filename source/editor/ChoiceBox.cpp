/*
 * Builds a combo box for one choice parameter, fills its items from the parameter's choice list
 * and binds it through an attachment. paint draws the caption strip, and resized centres the combo
 * below it.
 */
#include "ChoiceBox.h"

#include "LookAndFeel.h"

ChoiceBox::ChoiceBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                      const juce::String& label) :
    caption (label.toUpperCase())
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID)))
    {
        combo.addItemList (choice->choices, 1);
        combo.setTooltip (choice->getName (64));
    }
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterID, combo);
    addAndMakeVisible (combo);
}

void ChoiceBox::paint (juce::Graphics& g)
{
    drawCaption (g, caption, getLocalBounds());
}

void ChoiceBox::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cap = std::min (h, 16);
    const int cw = std::min (w, 114) - 4;
    // Example: w = 200 and h = 60 give cap 16 and cw 110, so the 26 px combo sits at x (200 - 110)
    // / 2 = 45 and y 16 + (60 - 16 - 26) / 2 - 4 = 21.
    combo.setBounds ((w - cw) / 2, cap + (h - cap - 26) / 2 - 4, cw, 26);
}
