#pragma once

#include "ProcessorSweep.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace validator
{
/** Asks for a mono or stereo main bus in and out, as a host does before preparing. */
inline bool setMainLayout (juce::AudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

/** Drives any of the framework's processors, our own or a hosted plug-in, as a host does. */
class AudioProcessorTarget : public SweepTarget
{
public:
    explicit AudioProcessorTarget (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64) == "Zarv")
                control = parameter;
        jassert (control != nullptr);
    }

    void prepare (double sampleRate, int maximumBlockSize) override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    // The control runs linearly from 0 to 100.
    void setControl (float position) override { control->setValueNotifyingHost (position / 100.0f); }

    void process (float* const* channels, int numChannels, int numSamples, bool bypassed) override
    {
        juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorParameter* control = nullptr;
    juce::MidiBuffer midi;
};
} // namespace validator
