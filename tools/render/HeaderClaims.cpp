#include "HeaderClaims.h"

#include <cstring>

namespace render
{
namespace
{
std::uint64_t readNumber (const unsigned char* p, int numBytes, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value |= (std::uint64_t) p[bigEndian ? numBytes - 1 - i : i] << (8 * i);
    return value;
}

struct Layout
{
    bool bigEndian;         // AIFF's numbers are big-endian, WAV's little-endian
    const char* audioChunk; // "data" or "SSND"
    const char* formatChunk;
    int channelsAt; // the channel count's offset in the format chunk's body
};

// An RF64 file puts its sizes in the ds64 chunk and 0xffffffff in the data chunk's size field.
constexpr std::uint32_t sizeInDs64 = 0xffffffffu;
constexpr int ds64DataSizeAt = 8;
// AIFF's SSND body starts with an offset to the audio and a block size.
constexpr int ssndPreamble = 8;
// Enough for a file's chunks before its audio; a longer walk is not worth the reading.
constexpr int mostChunks = 1000;
} // namespace

HeaderClaims readHeaderClaims (InputBytes& bytes)
{
    HeaderClaims claims;
    unsigned char header[12];
    if (bytes.read (0, header, 12) != 12)
        return claims;

    const auto isRiff = std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0;
    Layout layout;
    if (isRiff && std::memcmp (header + 8, "WAVE", 4) == 0)
        layout = { false, "data", "fmt ", 2 };
    else if (std::memcmp (header, "FORM", 4) == 0 &&
             (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0))
        layout = { true, "SSND", "COMM", 0 };
    else
        return claims;

    std::optional<std::uint64_t> ds64DataSize;
    juce::int64 at = 12;
    for (int chunk = 0; chunk < mostChunks && at + 8 <= bytes.size(); ++chunk)
    {
        unsigned char chunkHeader[8], body[16];
        if (bytes.read (at, chunkHeader, 8) != 8)
            break;
        const auto size = (juce::int64) readNumber (chunkHeader + 4, 4, layout.bigEndian);
        const auto bodyBytes = bytes.read (at + 8, body, sizeof (body));

        if (std::memcmp (chunkHeader, "ds64", 4) == 0 && bodyBytes >= ds64DataSizeAt + 8)
            ds64DataSize = readNumber (body + ds64DataSizeAt, 8, false);
        else if (std::memcmp (chunkHeader, layout.formatChunk, 4) == 0 && bodyBytes >= layout.channelsAt + 2)
            claims.numChannels = (int) readNumber (body + layout.channelsAt, 2, layout.bigEndian);
        else if (std::memcmp (chunkHeader, layout.audioChunk, 4) == 0)
        {
            if (layout.bigEndian)
            {
                if (bodyBytes >= ssndPreamble)
                    claims.audioBytes = juce::jmax (
                        (juce::int64) 0, size - ssndPreamble - (juce::int64) readNumber (body, 4, true));
            }
            else if ((std::uint32_t) size == sizeInDs64 && ds64DataSize)
                claims.audioBytes = (juce::int64) juce::jmin (*ds64DataSize, (std::uint64_t) 1 << 62);
            else
                claims.audioBytes = size;
            break;
        }
        at += 8 + size + (size & 1); // chunks are padded to even sizes
    }
    return claims;
}
} // namespace render
