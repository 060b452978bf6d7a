/*
 * Turns a run's options, or bytes in memory, into a RenderSource to be read block by block. The
 * demo pattern is made whole and served from memory; a file or byte buffer goes through the
 * decoder and then the sample rate check. On failure the source may already be partly filled, so
 * only the returned result tells whether it can be used.
 */
#include "RenderSource.h"

#include "CommandLineParts.h"
#include "DecodedFile.h"
#include "DrumPattern.h"
#include "RoomEngine.h"

namespace render
{
namespace
{
/** Audio held in memory, the demo pattern. */
class MemoryInput : public AudioInput
{
public:
    explicit MemoryInput (juce::AudioBuffer<float> held) : audio (std::move (held)) {}

    int read (juce::AudioBuffer<float>& block) override
    {
        // Zero once the audio is used up, so later reads give pure silence. With 1000 frames held
        // and position at 900, a 512-frame block gets 100 frames of audio and 412 of silence.
        const auto count =
            (int) juce::jmin ((juce::int64) block.getNumSamples(), audio.getNumSamples() - position);
        // A block with more channels than the audio gets the last channel repeated, so mono fills
        // both sides of a stereo block.
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, audio, juce::jmin (c, audio.getNumChannels() - 1), (int) position, count);
        // The caller may reuse one buffer for each block, and old samples would otherwise stay
        // behind the end.
        block.clear (count, block.getNumSamples() - count);
        position += count;
        return count;
    }

private:
    juce::AudioBuffer<float> audio;
    juce::int64 position = 0;
};

juce::Result checkSampleRate (const RenderSource& source)
{
    // Both limits are themselves accepted; a NaN rate fails the comparisons and is refused.
    if (source.sampleRate >= RoomEngine::lowestSampleRate &&
        source.sampleRate <= RoomEngine::highestSampleRate)
        return juce::Result::ok();
    return juce::Result::fail (
        "cannot render " + source.shownName + ": its sample rate, " + juce::String (source.sampleRate, 0) +
        " Hz, is outside the " + juce::String (RoomEngine::lowestSampleRate, 0) + " to " +
        juce::String (RoomEngine::highestSampleRate, 0) + " Hz that the processor runs at");
}

/** A decoded file at a rate the processor runs at. */
juce::Result openRenderable (std::unique_ptr<InputBytes> bytes, const juce::String& shownName,
                             RenderSource& source)
{
    if (const auto decoded = openDecodedFile (std::move (bytes), shownName, source); decoded.failed())
        return decoded;
    return checkSampleRate (source);
}

RenderSource demoSource()
{
    auto pattern = makeDrumPattern (demoSampleRate, 2, demoSeconds);
    RenderSource source;
    source.sampleRate = demoSampleRate;
    source.numChannels = pattern.getNumChannels();
    source.lengthInSamples = pattern.getNumSamples();
    source.shownName = "the demo pattern";
    // Moved last, because the channel count and length above are read from the pattern.
    source.audio = std::make_unique<MemoryInput> (std::move (pattern));
    return source;
}
} // namespace

juce::Result openSource (const RenderOptions& options, RenderSource& source)
{
    if (options.demo)
    {
        source = demoSource();
        return juce::Result::ok();
    }

    const auto shownName = commandline::shownPath (options.input);
    std::unique_ptr<InputBytes> bytes;
    if (const auto opened = openInputFile (options.input, shownName, bytes); opened.failed())
        return opened;
    return openRenderable (std::move (bytes), shownName, source);
}

juce::Result openSourceBytes (const void* data, size_t size, RenderSource& source)
{
    return openRenderable (bytesInMemory (data, size), "the input", source);
}
} // namespace render
