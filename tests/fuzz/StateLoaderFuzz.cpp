#include "SavedStateReader.h"
#include "ZarvProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
juce::MemoryBlock saveOf (ZarvProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A finding is a crash, so that the fuzzer keeps the input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Loads any blob into a fresh processor. A refused blob must leave its save unchanged; an
    accepted one must save to a state that is accepted and that restores, and saves, the same. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Initialised once and never shut down: a shutdown from a static destructor would run after
    // the framework's own statics are gone.
    [[maybe_unused]] static const auto framework = (juce::initialiseJuce_GUI(), true);
    static const auto untouched = [] {
        ZarvProcessor fresh;
        return saveOf (fresh);
    }();

    ZarvProcessor first;
    first.setStateInformation (data, (int) std::min (size, (std::size_t) 1 << 20));
    const auto saved = saveOf (first);

    const auto accepted = readSavedState (data, size).has_value();
    if (! accepted)
    {
        require (saved == untouched);
        return 0;
    }

    const auto read = readSavedState (saved.getData(), saved.getSize());
    require (read.has_value());

    ZarvProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    require (saveOf (second) == saved);
    require (second.parameters.getRawParameterValue ("zarv")->load()
             == first.parameters.getRawParameterValue ("zarv")->load());
    return 0;
}
