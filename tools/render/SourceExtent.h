#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
/** How many whole sample frames of an uncompressed WAV or AIFF file are actually in the file,
    found from its data chunk and the file's size, so that a header claiming more (a truncated
    copy, or a lying length) is not believed. Nothing for other formats or unreadable chunks. */
std::optional<juce::int64> framesInFile (const juce::File& file);
} // namespace render
