#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace render::systemfile
{
/** A file opened by the system's own calls: for the output streams that must report why a write
    failed, and for inputs that must be a regular file when they are read; `none` when it is not
    open. */
using Handle = std::intptr_t;
constexpr Handle none = -1;

/** Creates or truncates the file for writing bytes as they are (no text translation), not
    inherited by programs this one starts. On failure `none`, with the reason in lastSystemError. */
Handle createTruncated (const juce::File& file);

bool seekTo (Handle file, juce::int64 position);

/** Writes some of the bytes (an interrupted write is retried): how many, or -1 on failure. */
juce::int64 writeSome (Handle file, const void* data, size_t numBytes);

void close (Handle file);

/** Opens an existing file for reading without waiting: a FIFO with no writer, or a device, opens
    at once so that `isRegularFile` can refuse it. On failure `none`, with the reason in
    lastSystemError. */
Handle openForReading (const juce::File& file);

/** Whether the open file is a plain file on a disk (not a FIFO, a device or a directory). */
bool isRegularFile (Handle file);

/** The open file's size now, or -1. */
juce::int64 sizeOf (Handle file);

/** Reads some bytes at the current position (an interrupted read is retried): how many, 0 at the
    end, or -1 on failure. */
juce::int64 readSome (Handle file, void* data, size_t numBytes);
} // namespace render::systemfile
