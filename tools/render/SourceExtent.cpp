#include "SourceExtent.h"

#include <cstring>

namespace render
{
namespace
{
struct Layout
{
    bool bigEndian;         // AIFF's chunk sizes are big-endian, WAV's little-endian
    const char* audioChunk; // "data" or "SSND"
    const char* formatChunk;
};

std::uint32_t read32 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) |
                           ((std::uint32_t) p[2] << 8) | p[3]
                     : ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) |
                           ((std::uint32_t) p[1] << 8) | p[0];
}

std::uint32_t read16 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? ((std::uint32_t) p[0] << 8) | p[1] : ((std::uint32_t) p[1] << 8) | p[0];
}
} // namespace

std::optional<juce::int64> framesInFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    unsigned char header[12];
    if (in.read (header, 12) != 12)
        return {};

    Layout layout;
    if (std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0)
        layout = { false, "data", "fmt " };
    else if (std::memcmp (header, "FORM", 4) == 0 &&
             (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0))
        layout = { true, "SSND", "COMM" };
    else
        return {};

    const auto fileSize = in.getTotalLength();
    juce::int64 bytesPerFrame = 0;
    for (auto at = (juce::int64) 12; at + 8 <= fileSize;)
    {
        unsigned char chunk[8 + 18];
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            return {};
        const auto size = (juce::int64) read32 (chunk + 4, layout.bigEndian);
        const auto body = at + 8;

        if (std::memcmp (chunk, layout.formatChunk, 4) == 0)
        {
            if (in.read (chunk + 8, 18) != 18)
                return {};
            // WAV: the block align; AIFF: channels times the bytes of one sample.
            bytesPerFrame = layout.bigEndian ? (juce::int64) read16 (chunk + 8, true) *
                                                   ((read16 (chunk + 14, true) + 7) / 8)
                                             : (juce::int64) read16 (chunk + 20, false);
        }
        else if (std::memcmp (chunk, layout.audioChunk, 4) == 0)
        {
            if (bytesPerFrame <= 0)
                return {};
            auto start = body;
            if (layout.bigEndian)
            {
                unsigned char offset[4];
                if (in.read (offset, 4) != 4)
                    return {};
                start += 8 + (juce::int64) read32 (offset, true);
            }
            const auto available = juce::jmin (fileSize, body + size) - start;
            return juce::jmax ((juce::int64) 0, available) / bytesPerFrame;
        }
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    return {};
}
} // namespace render
