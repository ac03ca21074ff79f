// The plug-in's entry point, compiled only into the plug-in and the standalone app: here the
// processor learns which editor to open, so nothing else links the editor.
#include "PluginProcessor.h"
#include "RudikoEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    RudikoProcessor::editorFactory = [] (RudikoProcessor& processor) -> juce::AudioProcessorEditor*
    {
        return new RudikoEditor (processor);
    };
    return new RudikoProcessor();
}
