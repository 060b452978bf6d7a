#pragma once

#include "InputBytes.h"

#include <optional>

namespace render
{
/** What the header of a WAV (RF64 too) or AIFF file says, read from its chunks without the
    decoder: the decoder believes a data size only as far as the file reaches and refuses a file
    of too many channels, and the user should hear of both. */
struct HeaderClaims
{
    std::optional<int> numChannels;
    std::optional<juce::int64> audioBytes; // the size of the data (or SSND) chunk's audio
};

/** Nothing known for other formats or for chunks that cannot be read. */
HeaderClaims readHeaderClaims (InputBytes& bytes);
} // namespace render
