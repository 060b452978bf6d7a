#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor's state taken and given back as a host does, through the framework's blocks. */
namespace savedstates
{
inline juce::MemoryBlock saveOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace savedstates
