#include "VST3HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// A finding is a crash, so that the fuzzer keeps the input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}

/** The built VST3 bundle, loaded by the framework's VST3 host and prepared, as a host keeps it. */
class HostedVST3
{
public:
    HostedVST3()
    {
        auto* format = new juce::VST3PluginFormat();
        manager.addFormat (format);
        const auto bundle = juce::File (ZARV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, bundle.getFullPathName());
        require (! types.isEmpty());
        juce::String error;
        plugin = manager.createPluginInstance (*types[0], sampleRate, blockSize, error);
        require (plugin != nullptr);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return state;
    }

    /** Restores the state and runs a block of silence, which takes the restore. */
    void restore (const juce::MemoryBlock& state) const
    {
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

private:
    juce::AudioPluginFormatManager manager; // owns the format, which must outlive the plug-in
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Hands any bytes to the plug-in as the component state of a host's session (the processor's
    state followed by the wrapper's trailer), after resetting it to a fresh save. Beyond not
    crashing, the plug-in must be left in a state that saves, restores into another instance and
    saves again to the same bytes. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Made once for the whole run, as a host keeps its plug-ins, and taken down at exit from a
    // handler registered after the plug-in's module was loaded, so before the module's statics go
    // (they assert when the module was never shut down).
    struct Run
    {
        juce::ScopedJuceInitialiser_GUI framework;
        HostedVST3 fuzzed, checker;
        juce::MemoryBlock fresh = fuzzed.save();
    };
    static Run* run = []
    {
        auto* made = new Run();
        std::atexit ([] { delete run; });
        return made;
    }();
    const auto& fuzzed = run->fuzzed;
    const auto& checker = run->checker;
    const auto& fresh = run->fresh;

    fuzzed.restore (fresh);
    const auto hostState = vst3hoststate::withComponentState (fresh, data, size);
    require (! hostState.isEmpty());
    fuzzed.restore (hostState);

    const auto saved = fuzzed.save();
    checker.restore (saved);
    require (checker.save() == saved);
    return 0;
}
