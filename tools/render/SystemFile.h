#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace render::systemfile
{
/** A file opened by the system's own calls, for the output streams that must report why a write
    failed; `none` when it is not open. */
using Handle = std::intptr_t;
constexpr Handle none = -1;

/** Creates or truncates the file for writing bytes as they are (no text translation), not
    inherited by programs this one starts. On failure `none`, with the reason in lastSystemError. */
Handle createTruncated (const juce::File& file);

bool seekTo (Handle file, juce::int64 position);

/** Writes some of the bytes (an interrupted write is retried): how many, or -1 on failure. */
juce::int64 writeSome (Handle file, const void* data, size_t numBytes);

void close (Handle file);
} // namespace render::systemfile
