/*
 * Writes to a file descriptor and keeps the system's reason for the first failure. After that
 * failure, later writes and seeks return false without touching the file, so the reason is still
 * there when the caller asks at the end.
 */
#include "ReportingFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render
{
ReportingFileStream::ReportingFileStream (const juce::File& file)
    : descriptor (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{
    if (descriptor < 0)
        fail();
}

ReportingFileStream::~ReportingFileStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

// Call it directly after the failed system call, while errno still belongs to it. It returns false
// so that callers can return its result.
bool ReportingFileStream::fail()
{
    if (firstError.isEmpty())
        firstError = juce::String (std::strerror (errno));
    return false;
}

bool ReportingFileStream::setPosition (juce::int64 newPosition)
{
    if (descriptor < 0 || ! firstError.isEmpty())
        return false;
    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
        return fail();
    position = newPosition;
    return true;
}

bool ReportingFileStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0 || ! firstError.isEmpty())
        return false;

    // A short write (the disk just filled up) is retried, so that the next call gives the reason.
    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);
        if (written < 0)
        {
            // A signal arrived before any byte was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return fail();
        }
        bytes += written;
        numBytes -= (size_t) written;
        position += written;
    }
    return true;
}
} // namespace render
