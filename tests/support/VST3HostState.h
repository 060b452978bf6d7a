#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The framework's VST3 host keeps a plug-in's state as XML around the component's own state
    (base64 in "IComponent"): that state taken out, and a host's state with another put in. */
namespace vst3hoststate
{
inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return component;
}

inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const void* component,
                                             size_t componentSize)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* element = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (element == nullptr)
        return {};
    element->deleteAllTextElements();
    element->addTextElement (juce::MemoryBlock (component, componentSize).toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
} // namespace vst3hoststate
