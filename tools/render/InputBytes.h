#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
/** The bytes of an input, read at any position: a file opened once and checked to be a regular
    file (so the bytes checked are the bytes read), or a block of memory. */
class InputBytes
{
public:
    virtual ~InputBytes() = default;

    /** The size as it was when opened. */
    virtual juce::int64 size() const = 0;

    /** Copies up to `count` bytes from `position`: fewer at the end, and at the end of a file that
        was cut short since it was opened; -1 when the system fails to read. */
    virtual juce::int64 read (juce::int64 position, void* destination, juce::int64 count) = 0;
};

/** Opens the file for reading, refusing a directory, a FIFO, a device or anything else that is
    not a regular file before a byte of it is read; the message names the file as `shownName`. */
juce::Result openInputFile (const juce::File& file, const juce::String& shownName,
                            std::unique_ptr<InputBytes>& bytes);

/** Bytes held by the caller for as long as the result is used. */
std::unique_ptr<InputBytes> bytesInMemory (const void* data, size_t size);
} // namespace render
