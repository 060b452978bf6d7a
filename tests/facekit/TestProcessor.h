#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor with no audio of its own, carrying a float parameter "gain" (0 to 10, default 2)
    and a choice parameter "mode" ("One", "Two", "Three"), for editors and controls to bind to. */
class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor();

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

/** The smallest editor: lets look-and-feel rules find an editor among a component's parents. */
class PlainEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlainEditor (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner) {}
    void paint (juce::Graphics&) override {}
};
