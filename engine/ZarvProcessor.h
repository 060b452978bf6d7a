#pragma once

#include "BandAnalyser.h"
#include "RoomEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The product's audio processor: frames each block for the engine, holds the one parameter,
    saves and restores the learned part level, and publishes what the face shows. */
class ZarvProcessor : public juce::AudioProcessor
{
public:
    static constexpr int latencySamples = RoomEngine::pathDelaySamples;

    ZarvProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Zarv"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    /** Defined with the editor (face/), which this library's users link with it. */
    juce::AudioProcessorEditor* createEditor() override;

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

    // Published for the face: raised by the audio thread, taken by exchange with 0.
    std::atomic<float> grPeakDb { 0.0f };
    std::atomic<float> lowPeak { 0.0f };
    std::atomic<float> midPeak { 0.0f };
    std::atomic<float> highPeak { 0.0f };
    std::atomic<std::int32_t> blockCounter { 0 };

    /** Raises an atomic to a value; never lowers it and ignores NaN. */
    static void raiseTo (std::atomic<float>& atomic, float value) noexcept;

private:
    void clearSurplusChannels (juce::AudioBuffer<float>& buffer);
    struct SavedLevel
    {
        double levelDb = 0.0, seconds = 0.0;
    };

    void takePendingRestore() noexcept;
    void publishLevel() noexcept;
    SavedLevel levelToSave() const noexcept;
    double nextControlValue() noexcept;

    std::atomic<float>* controlValue = nullptr;
    RoomEngine engine;
    double lastControlValue = 35.0;

    // The learned level as of the last processed block, for saving.
    std::atomic<double> publishedPartLevelDb { 0.0 };
    std::atomic<double> publishedPartSeconds { 0.0 };

    // A restored level handed to the audio thread. The sequence number is odd while the message
    // thread writes, so the audio thread never takes a level and seconds from different restores.
    std::atomic<double> pendingPartLevelDb { 0.0 };
    std::atomic<double> pendingPartSeconds { 0.0 };
    std::atomic<std::uint32_t> pendingSequence { 0 };
    std::atomic<std::uint32_t> publishedSequence { 0 }; // the restore the published level includes
    std::atomic<bool> restorePending { false };

    BandAnalyser bandAnalyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarvProcessor)
};
