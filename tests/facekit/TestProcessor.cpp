/*
 * Gives the test processor's value tree state its two parameters at construction, without an undo
 * manager.
 */
#include "TestProcessor.h"

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout testLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (0.0f, 10.0f), 2.0f));
    // The last argument is an index from zero, so the default is "Two".
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "One", "Two", "Three" }, 1));
    return layout;
}
} // namespace

TestProcessor::TestProcessor() : parameters (*this, nullptr, "TEST", testLayout()) {}
