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

std::unique_ptr<ZarvProcessor> preparedAt (float position)
{
    auto processor = std::make_unique<ZarvProcessor>();
    auto* parameter = processor->parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
    processor->prepareToPlay (sampleRate, blockSize);
    runBlock (*processor);
    return processor;
}

// A finding is a crash, so that the fuzzer keeps the input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}

/** A save says what is in force after it: the parameter as it plays and the learned level. */
void requireSaysWhatPlays (const juce::MemoryBlock& saved, ZarvProcessor& processor)
{
    const auto state = readSavedState (saved.getData(), saved.getSize());
    require (state.has_value());
    const InForce playing (processor);
    require ((float) state->parameterValue == playing.parameter); // the text reads back as the float
    require (state->partSeconds.value_or (0.0) == playing.partSeconds);
    require (state->partLevelDb.value_or (playing.partLevelDb) == playing.partLevelDb);
}

/** The text form the LV2 wrapper and the standalone keep a state in: the framework's base64 after
    its length prefix. Decoding the text as they do must take no more than the text holds, and a
    state they take must be one the binary path takes alike. */
void checkStateText (const std::uint8_t* data, std::size_t size)
{
    // The wrappers read the text with the framework's 8-bit constructor, which takes each byte as
    // the character of that number up to the first zero byte (and, where assertions are live,
    // asserts that none is above 127): built the same way here, without that assertion.
    juce::String text;
    text.preallocateBytes (size * 2 + 1); // each byte is one or two bytes of UTF-8
    for (std::size_t i = 0; i < size && data[i] != 0; ++i)
        text += (juce::juce_wchar) data[i];
    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text))
    {
        require (decoded.isEmpty());
        return;
    }
    const auto payload = text.fromFirstOccurrenceOf (".", false, false);
    require (decoded.getSize() <= (size_t) payload.length() * 3 / 4);
    require (text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue() ==
             (juce::int64) decoded.getSize());

    auto viaText = preparedAt (35.0f);
    auto viaBinary = preparedAt (35.0f);
    viaText->setStateInformation (decoded.getData(), (int) decoded.getSize());
    load (*viaBinary, decoded);
    require (saveOf (*viaText) == saveOf (*viaBinary));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** Loads any blob into a prepared processor, saves it before and after a processed block, and
    checks what a host relies on. A refused blob leaves the processor exactly as a fresh one, and
    one at another position as it was. An accepted one saves, at once and after audio, to the same
    state, which says what plays, is accepted and restores the same parameter and learned level
    into another processor; one at another position takes it to the same save. The blob is also
    read as the base64 text some formats keep a state in. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Initialised once and never shut down whole: a shutdown at exit would run after statics the
    // framework made on the way are gone. Only its message manager goes at exit (from a handler
    // registered now, so before the holders of its singletons), as the framework's assertions ask.
    [[maybe_unused]] static const auto framework = []
    {
        juce::initialiseJuce_GUI();
        return std::atexit ([] { juce::MessageManager::deleteInstance(); });
    }();

    ZarvProcessor first;
    first.prepareToPlay (sampleRate, blockSize);
    load (first, data, size);
    const auto savedAtOnce = saveOf (first);
    runBlock (first);
    const InForce restored (first);
    const auto savedAfterAudio = saveOf (first);

    checkStateText (data, size);

    auto elsewhere = preparedAt (72.3f);
    const auto elsewhereBefore = saveOf (*elsewhere);
    load (*elsewhere, data, size);
    runBlock (*elsewhere);

    if (! readSavedState (data, size).has_value())
    {
        ZarvProcessor fresh;
        fresh.prepareToPlay (sampleRate, blockSize);
        const auto freshSave = saveOf (fresh);
        runBlock (fresh);
        require (savedAtOnce == freshSave);
        require (restored == InForce (fresh));
        require (savedAfterAudio == saveOf (fresh));
        require (saveOf (*elsewhere) == elsewhereBefore);
        return 0;
    }

    require (savedAtOnce == savedAfterAudio);
    requireSaysWhatPlays (savedAfterAudio, first);
    require (saveOf (*elsewhere) == savedAfterAudio);
    require (InForce (*elsewhere) == restored);

    // The text form of an accepted state reads back to the same bytes.
    juce::MemoryBlock fromText;
    require (fromText.fromBase64Encoding (savedAfterAudio.toBase64Encoding()) && fromText == savedAfterAudio);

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
