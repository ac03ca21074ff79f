#include "PluginProcessor.h"

RudikoProcessor::RudikoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "RudikoState", createParameterLayout())
{
    for (size_t i = 0; i < plainValues.size(); ++i)
    {
        auto* parameter = parameters.getParameter (ParamId::all[i]);
        plainValues[i].asFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        plainValues[i].asChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        plainValues[i].asBool = dynamic_cast<juce::AudioParameterBool*> (parameter);
        jassert (parameter != nullptr);
    }

    startTimer (250);
}

RudikoProcessor::~RudikoProcessor()
{
    stopTimer();
}

juce::AudioProcessorEditor* RudikoProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool RudikoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void RudikoProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void RudikoProcessor::reset() {}

void RudikoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

void RudikoProcessor::getStateInformation (juce::MemoryBlock&) {}

void RudikoProcessor::setStateInformation (const void*, int) {}

void RudikoProcessor::timerCallback() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RudikoProcessor();
}
