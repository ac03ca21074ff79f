/*
 * Wraps a rotary slider bound to one parameter through a slider attachment and sweeps it over 1.5π
 * (270 degrees). paint draws the caption above it and the formatted current value below it.
 * resized fits the square slider into the space between those two strips.
 */
#include "Knob.h"

#include "LookAndFeel.h"

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label,
            bool bipolar) :
    caption (label.toUpperCase())
{
    auto* parameter = state.getParameter (parameterID);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setMouseDragSensitivity (220);
    slider.setPopupDisplayEnabled (true, true, nullptr, 1500);
    // The flag travels as a component property. drawRotarySlider reads it to choose the colouring
    // and where the lit arc starts.
    slider.getProperties().set ("bipolar", bipolar);

    if (parameter != nullptr)
    {
        // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own range
        // before it becomes the double-click or Alt-click reset target.
        const double defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
        slider.setTooltip (parameter->getName (64) + " (double-click to reset)");
    }

    slider.onValueChange = [this]
    {
        // The value text is drawn by this component rather than by the slider, so the whole knob
        // must repaint when the value moves.
        repaint();
    };
    addAndMakeVisible (slider);
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    drawCaption (g, caption, getLocalBounds());
    const int vH = std::min (h, 18);
    g.setColour (Theme::text);
    g.setFont (Theme::mono (11.0f));
    g.drawText (slider.getTextFromValue (slider.getValue()),
                juce::Rectangle<float> (0.0f, (float) (h - vH), (float) w, (float) vH), juce::Justification::centred,
                true);
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cap = std::min (h, 16);
    int c = h - cap;
    // Example: w = 80 and h = 100 give cap 16, then c = 84 - 18 = 66 and s = 66, so the slider
    // sits at (7, 16) with 18 px left below it for the value text.
    c = c - std::min (c, 18);
    const int s = std::min (c, w);
    slider.setBounds ((w - s) / 2, cap + (c - s) / 2, s, s);
}
