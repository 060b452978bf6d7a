#include "OggLinks.h"

#include <cstring>

namespace render
{
namespace
{
constexpr int pageHeaderBytes = 27;
constexpr int segmentCountAt = 26;
constexpr int headerTypeAt = 5;
constexpr unsigned char beginsStream = 0x02;
} // namespace

std::vector<juce::int64> oggLinkStarts (InputBytes& bytes)
{
    std::vector<juce::int64> starts { 0 };
    auto afterStreamStart = false; // a page that begins no stream came since the last that did

    // Page by page; where the pages stop (damage, or a tail of something else) the last stream
    // takes the rest, for its decoder to deal with.
    for (juce::int64 at = 0;;)
    {
        unsigned char header[pageHeaderBytes], segments[255];
        if (bytes.read (at, header, pageHeaderBytes) != pageHeaderBytes ||
            std::memcmp (header, "OggS", 4) != 0)
            break;
        const auto segmentCount = (int) header[segmentCountAt];
        if (bytes.read (at + pageHeaderBytes, segments, segmentCount) != segmentCount)
            break;

        const auto beginning = (header[headerTypeAt] & beginsStream) != 0;
        if (beginning && afterStreamStart)
            starts.push_back (at);
        afterStreamStart = ! beginning;

        juce::int64 body = 0;
        for (int i = 0; i < segmentCount; ++i)
            body += segments[i];
        at += pageHeaderBytes + segmentCount + body;
    }
    return starts;
}
} // namespace render
