/*
 * Hosts the main panel at its fixed canvas size and scales the whole panel with one transform, so
 * the window can resize while the canvas keeps its proportions. A 33 ms timer drives the panel's
 * tick.
 */
#include "RudikoEditor.h"

#include "PluginProcessor.h"

RudikoEditor::RudikoEditor (RudikoProcessor& processor) :
    juce::AudioProcessorEditor (processor), panel (processor)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (panel);
    panel.setBounds (0, 0, MainPanel::canvasWidth, MainPanel::canvasHeight);

    setResizable (true, true);
    setResizeLimits (930, 562, 2480, 1500);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) MainPanel::canvasWidth / (double) MainPanel::canvasHeight);

    setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);
    startTimer (33);
}

RudikoEditor::~RudikoEditor()
{
    stopTimer();
    // The look and feel is a member, so the editor is detached from it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

void RudikoEditor::paint (juce::Graphics& g)
{
    g.fillAll (Theme::bg);
}

void RudikoEditor::resized()
{
    // Width alone sets the scale, because the fixed aspect ratio keeps the height in step. For
    // example, a window twice the canvas width draws the panel at scale 2.
    const float scale = (float) getWidth() / (float) MainPanel::canvasWidth;
    panel.setTransform (juce::AffineTransform::scale (scale));
}

void RudikoEditor::timerCallback()
{
    panel.tick();
}
