/*
 * Lists the audio files in the library's samples folder and highlights the row whose path matches
 * the processor's loaded sample. A header shows the file count, and three buttons sit below the
 * list. refresh rescans the folder, but only pushes new content to the list when the set of files
 * has changed. paint and paintListBoxItem draw from the cached files array. The button wiring and
 * row clicks live in connectActions and the row-click handlers.
 */
#include "SampleBrowser.h"

#include "Library.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"

SampleBrowser::SampleBrowser (RudikoProcessor& p) :
    processor (p), list ("Samples", this)
{
    list.setRowHeight (20);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Theme::accent.withAlpha ((juce::uint8) 0x66));

    addButton.setTooltip ("Add samples to the library (they are copied there, so they stay available in every project)");
    folderButton.setTooltip ("Show the library folder (Music/Bramblework/Rudiko/Samples)");
    synthButton.setTooltip ("Unload the sample: the synth snare plays alone");

    addAndMakeVisible (list);
    addAndMakeVisible (addButton);
    addAndMakeVisible (folderButton);
    addAndMakeVisible (synthButton);
    connectActions();
    refresh();
}

SampleBrowser::~SampleBrowser()
{
    // Detaches this model from the list before the browser's members are torn down.
    list.setModel (nullptr);
}

void SampleBrowser::refresh()
{
    juce::Array<juce::File> found;
    for (const auto& f : Library::sortedFiles (Library::samplesFolder(), "*"))
        if (f.hasFileExtension (Library::sampleExtensions))
            found.add (f);

    // Comparing with the cached array skips updateContent when nothing changed. The repaint still
    // runs, so a change of loaded sample moves the highlight even when the files are the same.
    if (found != files)
    {
        files = found;
        list.updateContent();
    }
    list.repaint();
}

int SampleBrowser::getNumRows()
{
    return files.size();
}

void SampleBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // Rows outside the cached files draw nothing.
    if (row < 0 || row >= files.size())
        return;
    // Leaves 6 px of width and 2 px of height as padding, clamped at zero. For example, a 200 x 20
    // row gets a 194 x 18 background at (3, 1).
    const int w = std::max (0, width - 6), h = std::max (0, height - 2);
    const auto& file = files.getReference (row);
    // Full paths are compared ignoring case. An empty samplePath never matches, so no row is
    // highlighted.
    const bool loaded = processor.samplePath.isNotEmpty()
                        && file.getFullPathName().equalsIgnoreCase (processor.samplePath);
    int x = 9, textW = w - 12;
    if (loaded)
    {
        // The accent bar is 2 px wide unless the row is narrower. The text then starts past the
        // bar and loses that width.
        const int bar = std::min (w, 2);
        g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x2e));
        g.fillRoundedRectangle (3.0f, 1.0f, (float) w, (float) h, 3.0f);
        g.setColour (Theme::accent);
        g.fillRect (3, 1, bar, h);
        g.setColour (Theme::accentBright);
        x = 9 + bar;
        textW = w - bar - 12;
    }
    else
    {
        g.setColour (Theme::text.withAlpha ((juce::uint8) 0xd9));
    }
    g.setFont (Theme::font (11.5f, loaded));
    g.drawText (file.getFileNameWithoutExtension(), juce::Rectangle<int> (x, 1, std::max (textW, 0), h),
                juce::Justification::centredLeft, true);
}

void SampleBrowser::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The top 18 px (or the whole height if it is shorter) hold the title on the left and the file
    // count on the right.
    const juce::Rectangle<float> header (0.0f, 0.0f, (float) W, (float) std::min (H, 18));
    g.setColour (Theme::textMuted);
    g.setFont (Theme::font (10.0f, true).withExtraKerningFactor (0.14f));
    g.drawText ("SAMPLE LIBRARY", header, juce::Justification::centredLeft, true);
    g.setColour (Theme::textDim.brighter (0.4f));
    g.setFont (Theme::mono (10.0f));
    g.drawText (juce::String (files.size()), header, juce::Justification::centredRight, true);

    // The frame sits 2 px outside the list, filling the inset that resized leaves around it.
    const auto frame = list.getBounds().expanded (2).toFloat();
    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xa6));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (Theme::stroke);
    g.drawRoundedRectangle (frame.reduced (0.5f), 4.0f, 1.0f);

    if (files.isEmpty())
    {
        g.setColour (Theme::textMuted);
        g.setFont (Theme::font (11.0f, false));
        g.drawFittedText ("Drop samples anywhere on Rudiko. They are saved here for good.",
                          frame.reduced (10.0f).toNearestInt(), juce::Justification::centred, 4);
    }
}

void SampleBrowser::resized()
{
    auto area = getLocalBounds();
    // Carves out an 18 px header, 22 px of buttons at the bottom and a 6 px gap. Each piece is
    // clamped to what is left, so a tiny browser gets empty areas rather than negative ones.
    area.removeFromTop (std::min (area.getHeight(), 18));
    auto buttons = area.removeFromBottom (std::min (area.getHeight(), 22));
    area.removeFromBottom (std::min (area.getHeight(), 6));
    // The inset is 2 px unless the area is under 4 px in either direction.
    const int inset = std::min (2, std::min (area.getWidth(), area.getHeight()) / 2);
    list.setBounds (area.reduced (inset));

    // Three buttons share the width minus two 4 px gaps, and the synth button takes the remainder.
    // For example, at width 200: add spans 0-64, folder 68-132 and synth 136-200.
    const int bw = (getWidth() - 8) / 3;
    addButton.setBounds (buttons.removeFromLeft (bw));
    buttons.removeFromLeft (4);
    folderButton.setBounds (buttons.removeFromLeft (bw));
    buttons.removeFromLeft (4);
    synthButton.setBounds (buttons);
}
