#include "RenderSource.h"
#include "RoomEngine.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int blockSize = 512;
// Enough to reach the end of any seed; a header claiming hours is not read to its end.
constexpr juce::int64 mostFrames = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// Any bytes through the renderer's input: opened or refused, then read block by block as a render
// reads them. A crash, a sanitizer's report, a layout the processor cannot take or audio read
// past a refusal is a finding.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    render::RenderSource source;
    if (render::openSourceBytes (data, size, source).failed())
        return 0;

    if ((source.numChannels != 1 && source.numChannels != 2) ||
        ! (source.sampleRate >= RoomEngine::lowestSampleRate) ||
        source.sampleRate > RoomEngine::highestSampleRate || source.lengthInSamples <= 0)
        std::abort();

    juce::AudioBuffer<float> block (source.numChannels, blockSize);
    for (juce::int64 read = 0; read < mostFrames;)
    {
        const auto got = source.audio->read (block);
        if (got < 0 || got > blockSize)
            std::abort();
        // Past the audio's end the block is silence.
        for (int c = 0; c < source.numChannels; ++c)
            for (int i = got; i < blockSize; ++i)
                if (block.getSample (c, i) != 0.0f)
                    std::abort();
        if (got < blockSize)
            break;
        read += got;
    }
    return 0;
}
