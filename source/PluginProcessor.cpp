#include "PluginProcessor.h"

RudikoProcessor::RudikoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "RudikoState", createParameterLayout())
{
    for (int i = 0; i < ParamId::count; ++i)
    {
        rawValues[static_cast<size_t> (i)] = parameters.getRawParameterValue (ParamId::all[static_cast<size_t> (i)]);
        jassert (rawValues[static_cast<size_t> (i)] != nullptr);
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
