#include "SavedStateReader.h"
#include "SavedStates.h"
#include "ZarvProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

using savedstates::load;
using savedstates::saveOf;

void load (ZarvProcessor& processor, const void* data, std::size_t size)
{
    processor.setStateInformation (data, (int) std::min (size, (std::size_t) 1 << 20));
}

// Silence, so that the block takes the restore and the learner has nothing new to learn.
void runBlock (ZarvProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);
}

/** What a restore leaves in force once audio has run: the parameter and the learned level. */
struct InForce
{
    explicit InForce (ZarvProcessor& processor)
        : parameter (processor.parameters.getRawParameterValue ("zarv")->load()),
          partLevelDb (processor.roomEngine().partLevelDb()),
          partSeconds (processor.roomEngine().partSeconds())
    {
    }

    bool operator== (const InForce& other) const
    {
        return parameter == other.parameter && partLevelDb == other.partLevelDb &&
               partSeconds == other.partSeconds;
    }

    float parameter;
    double partLevelDb;
    double partSeconds;
};

bool isAccepted (const juce::MemoryBlock& block)
{
    return readSavedState (block.getData(), block.getSize()).has_value();
}

// A finding is a crash, so that the fuzzer keeps the input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Loads any blob into a prepared processor, saves it before and after a processed block, and
    checks what a host relies on. A refused blob leaves the processor exactly as a fresh one.
    An accepted one saves, at once and after audio, to states that are accepted and that restore
    the same parameter and learned level into another processor. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Initialised once and never shut down: a shutdown from a static destructor would run after
    // the framework's own statics are gone.
    [[maybe_unused]] static const auto framework = (juce::initialiseJuce_GUI(), true);

    ZarvProcessor first;
    first.prepareToPlay (sampleRate, blockSize);
    load (first, data, size);
    const auto savedAtOnce = saveOf (first);
    runBlock (first);
    const InForce restored (first);
    const auto savedAfterAudio = saveOf (first);

    if (! readSavedState (data, size).has_value())
    {
        ZarvProcessor fresh;
        fresh.prepareToPlay (sampleRate, blockSize);
        const auto freshSave = saveOf (fresh);
        runBlock (fresh);
        require (savedAtOnce == freshSave);
        require (restored == InForce (fresh));
        require (savedAfterAudio == saveOf (fresh));
        return 0;
    }

    for (const auto* saved : { &savedAtOnce, &savedAfterAudio })
    {
        require (isAccepted (*saved));

        ZarvProcessor second;
        second.prepareToPlay (sampleRate, blockSize);
        load (second, *saved);
        require (saveOf (second) == *saved);
        runBlock (second);
        require (InForce (second) == restored);
    }

    return 0;
}
