#pragma once

#include "InputBytes.h"

#include <vector>

namespace render
{
/** Where each stream of an Ogg file begins, in bytes from its start: a chained file (streams one
    after another, as a recorded broadcast is) has one entry per stream; a file of one stream,
    and any file that is not Ogg, has the one entry 0. The decoder reads only a chain's first
    stream, so each stream is decoded on its own. */
std::vector<juce::int64> oggLinkStarts (InputBytes& bytes);
} // namespace render
