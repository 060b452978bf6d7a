/*
 * Gives the decoder and the header reader one way to read bytes at any position, from an open file
 * or from a block of memory. openInputFile checks a file and hands its handle to the object that
 * reads it; bytesInMemory wraps a block without copying it.
 */
#include "InputBytes.h"

#include "SystemError.h"
#include "SystemFile.h"

#include <cstring>

namespace render
{
namespace
{
// Owns the handle from construction and closes it when destroyed.
class FileBytes : public InputBytes
{
public:
    FileBytes (systemfile::Handle opened, juce::int64 sizeWhenOpened)
        : handle (opened), bytes (sizeWhenOpened)
    {
    }

    ~FileBytes() override { systemfile::close (handle); }

    juce::int64 size() const override { return bytes; }

    juce::int64 read (juce::int64 position, void* destination, juce::int64 count) override
    {
        // Seeks only when the request does not continue where the last read stopped, so reading
        // straight through costs no seeks.
        if (position != at && ! systemfile::seekTo (handle, position))
            return -1;
        at = position;

        auto* into = static_cast<char*> (destination);
        juce::int64 total = 0;
        // One system read may return less than was asked, so it repeats until the count is met or
        // the file ends. Asking for 12 bytes of a 10-byte file returns 10.
        while (total < count)
        {
            const auto got = systemfile::readSome (handle, into + total, (size_t) (count - total));
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            total += got;
            at += got;
        }
        return total;
    }

private:
    systemfile::Handle handle;
    juce::int64 bytes;
    juce::int64 at = 0;
};

class MemoryBytes : public InputBytes
{
public:
    MemoryBytes (const void* data, size_t size)
        : start (static_cast<const char*> (data)), bytes ((juce::int64) size)
    {
    }

    juce::int64 size() const override { return bytes; }

    juce::int64 read (juce::int64 position, void* destination, juce::int64 count) override
    {
        // In a block of 100 bytes, position 90 leaves 10 to copy, and position 120 gives -20,
        // limited to 0.
        const auto available = juce::jlimit ((juce::int64) 0, bytes, bytes - position);
        const auto copied = juce::jmin (count, available);
        if (copied > 0)
            std::memcpy (destination, start + position, (size_t) copied);
        return copied;
    }

private:
    const char* start;
    juce::int64 bytes;
};
} // namespace

juce::Result openInputFile (const juce::File& file, const juce::String& shownName,
                            std::unique_ptr<InputBytes>& bytes)
{
    if (file.isDirectory())
        return juce::Result::fail (shownName + " is a directory");
    if (! file.exists())
        return juce::Result::fail (shownName + " does not exist");

    // Opened without waiting, so that a FIFO is refused at once rather than waited on for ever.
    const auto handle = systemfile::openForReading (file);
    if (handle == systemfile::none)
        return juce::Result::fail ("cannot read " + shownName + ": " + commandline::lastSystemError());
    // Asked of the open handle, not the path, so the answer holds for the very file that will be
    // read even if the path is replaced meanwhile.
    if (! systemfile::isRegularFile (handle))
    {
        // No FileBytes owns the handle yet, so it has to be closed here.
        systemfile::close (handle);
        return juce::Result::fail ("cannot read " + shownName + ": it is not a regular file");
    }
    bytes = std::make_unique<FileBytes> (handle, systemfile::sizeOf (handle));
    return juce::Result::ok();
}

std::unique_ptr<InputBytes> bytesInMemory (const void* data, size_t size)
{
    return std::make_unique<MemoryBytes> (data, size);
}
} // namespace render
