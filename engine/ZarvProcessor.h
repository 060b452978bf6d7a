#pragma once

#include "BandAnalyser.h"
#include "FaceFeed.h"
#include "LevelHandOff.h"
#include "RoomEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The product's audio processor: frames each block for the engine, holds the one parameter,
    saves and restores the learned part level, and publishes what the face shows. */
class ZarvProcessor : public juce::AudioProcessor, public FaceFeed
{
public:
    static constexpr int latencySamples = RoomEngine::pathDelaySamples;

    ZarvProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Zarv"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    /** The processor alone has no face: the plug-in (`ZarvPlugin`) adds it, so that what only
        processes audio links no editor and no art. */
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Read-only view of the engine for tests and tools; audio thread state, so read it only
        while no block is running. */
    const RoomEngine& roomEngine() const noexcept { return engine; }

    juce::AudioProcessorValueTreeState parameters;

private:
    /** The control's position that plays and is saved: the parameter's value, or, while a host
        has set it to NaN (which the framework's parameter passes on), the last number it held.
        Any thread may ask; the number is kept from every thread that sets the parameter. */
    class PositionInForce : private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit PositionInForce (juce::AudioProcessorValueTreeState& parametersToFollow);
        ~PositionInForce() override;

        float get() const noexcept;

    private:
        void parameterChanged (const juce::String&, float newValue) override;

        juce::AudioProcessorValueTreeState& parameters;
        const std::atomic<float>& raw;
        std::atomic<float> lastNumber;

        JUCE_DECLARE_NON_COPYABLE (PositionInForce)
    };

    void clearSurplusChannels (juce::AudioBuffer<float>& buffer);
    void takePendingRestore() noexcept;
    void publishLevel() noexcept;
    LevelHandOff::Level levelToSave() const noexcept;
    void takeSettingAtOnce (double control) noexcept;
    void processFromFirstSound (double control, float* const* channels, int numChannels,
                                int numSamples) noexcept;

    PositionInForce positionInForce { parameters };
    RoomEngine engine;
    // False from a prepare until the first sample that is not zero: the engine waits for it.
    bool heardSound = false;

    // The learned level as of the last processed block, for saving (audio thread to message
    // thread), and a restored level for the next block (message thread to audio thread); neither
    // ever pairs one write's level with another's seconds.
    LevelHandOff learnedLevel;
    LevelHandOff restoredLevel;
    std::atomic<std::uint32_t> takenRestore { 0 }; // the restore's sequence the learned level includes
    std::atomic<bool> restorePending { false };

    BandAnalyser bandAnalyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarvProcessor)
};
