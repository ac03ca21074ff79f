/*
 * Binds a pill button to one parameter through a ButtonParameterAttachment and paints an optional
 * uppercase caption above it.
 */
#include "Toggle.h"

#include "LookAndFeel.h"

Toggle::Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                const juce::String& captionText, const juce::String& buttonText) :
    button (buttonText), caption (captionText.toUpperCase())
{
    // An unknown parameter ID leaves the button with no attachment and no tooltip, though clicks
    // still toggle it locally.
    auto* parameter = state.getParameter (parameterID);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, nullptr);
    button.setClickingTogglesState (true);
    button.onColour = Theme::accent;
    if (parameter != nullptr)
        button.setTooltip (parameter->getName (64));
    addAndMakeVisible (button);
}

void Toggle::paint (juce::Graphics& g)
{
    if (caption.isNotEmpty())
        drawCaption (g, caption, getLocalBounds());
}

void Toggle::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool captioned = caption.isNotEmpty();
    // The caption takes up to 16 px. The 26 px button is centred in the rest and lifted 4 px when
    // captioned, and its width is at most 84 px, centred. For example, at 100 x 60 the button is
    // at (8, 21), 84 px wide.
    const int cap = captioned ? std::min (h, 16) : 0;
    const int rest = h - cap;
    const int lift = captioned ? -4 : 0;
    const int bw = std::min (w, 90) - 6;
    button.setBounds ((w - bw) / 2, lift + cap + (rest - 26) / 2, bw, 26);
}
