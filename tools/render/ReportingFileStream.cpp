/*
 * Writes straight to a system file handle and keeps the text of the first failure. Once a reason
 * is kept, later seeks and writes return false without touching the file, so the caller can ask
 * for it at the end.
 */
#include "ReportingFileStream.h"

#include "SystemError.h"

namespace render
{
ReportingFileStream::ReportingFileStream (const juce::File& file)
    : handle (systemfile::createTruncated (file))
{
    if (handle == systemfile::none)
        fail();
}

ReportingFileStream::~ReportingFileStream()
{
    if (handle != systemfile::none)
        systemfile::close (handle);
}

bool ReportingFileStream::fail()
{
    // Call this straight after the failed system call, before another one can replace the last
    // error.
    if (firstError.isEmpty())
        firstError = commandline::lastSystemError();
    return false;
}

bool ReportingFileStream::setPosition (juce::int64 newPosition)
{
    if (handle == systemfile::none || ! firstError.isEmpty())
        return false;
    if (! systemfile::seekTo (handle, newPosition))
        return fail();
    position = newPosition;
    return true;
}

bool ReportingFileStream::write (const void* data, size_t numBytes)
{
    if (handle == systemfile::none || ! firstError.isEmpty())
        return false;

    // A short write (the disk just filled up) is retried, so that the next call gives the reason.
    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = systemfile::writeSome (handle, bytes, numBytes);
        if (written < 0)
            return fail();
        // If 60 of 100 bytes fit, the position counts those 60 even when the retry for the other
        // 40 fails.
        bytes += written;
        numBytes -= (size_t) written;
        position += written;
    }
    return true;
}
} // namespace render
