/*
 * Does file input and output directly on POSIX descriptors: one of the two open calls yields a
 * handle, the others work on it, and close ends it. Failures come back as -1 or false.
 */
#include "SystemFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render::systemfile
{
Handle createTruncated (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool seekTo (Handle file, juce::int64 position)
{
    return ::lseek ((int) file, (off_t) position, SEEK_SET) >= 0;
}

juce::int64 writeSome (Handle file, const void* data, size_t numBytes)
{
    for (;;)
    {
        const auto written = ::write ((int) file, data, numBytes);
        // A signal that arrives before any byte has moved gives EINTR and the write is tried
        // again. A short count is returned as it is, so the caller must carry on from there.
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

void close (Handle file)
{
    ::close ((int) file);
}

Handle openForReading (const juce::File& file)
{
    // O_NONBLOCK keeps a named pipe with no writer from blocking the open.
    return ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool isRegularFile (Handle file)
{
    struct stat status = {};
    return ::fstat ((int) file, &status) == 0 && S_ISREG (status.st_mode);
}

juce::int64 sizeOf (Handle file)
{
    struct stat status = {};
    return ::fstat ((int) file, &status) == 0 ? (juce::int64) status.st_size : -1;
}

juce::int64 readSome (Handle file, void* data, size_t numBytes)
{
    for (;;)
    {
        const auto got = ::read ((int) file, data, numBytes);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
} // namespace render::systemfile
