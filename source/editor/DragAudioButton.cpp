#include "DragAudioButton.h"

#include "Desktop.h"
#include "OfflineRender.h"

DragAudioButton::DragAudioButton (RudikoProcessor& p, const juce::String& text) :
    PillButton (text), processor (p)
{
    startExternalDrag = [this] (const juce::File& file, std::function<void()> finished)
    {
        // Files are offered as a copy source: the host copies them, the library keeps its render.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this,
                                                                           std::move (finished));
    };
    reveal = [] (const juce::File& file)
    { Desktop::showInFileManagerAsync (file); };
    onClick = [this]
    { renderAndReveal(); };
}

juce::File DragAudioButton::render()
{
    return OfflineRender::renderToLibrary (processor, onStatus);
}

void DragAudioButton::mouseDrag (const juce::MouseEvent& e)
{
    PillButton::mouseDrag (e);
    if (dragging || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    const auto file = render();
    if (!file.existsAsFile())
        return;

    // Set before the drag starts: until the system reports the end, this gesture renders no more.
    dragging = true;
    if (onStatus)
        onStatus ("Rendered " + file.getFileName());
    juce::Component::SafePointer<DragAudioButton> self (this);
    const auto finished = [self]
    {
        if (self != nullptr)
            self->dragging = false;
    };
    if (startExternalDrag == nullptr || !startExternalDrag (file, finished))
        dragging = false;
}

void DragAudioButton::renderAndReveal()
{
    if (dragging)
        return;
    const auto file = render();
    if (!file.existsAsFile())
        return;
    if (reveal)
        reveal (file);
    if (onStatus)
        onStatus ("Saved " + file.getFileName());
}
