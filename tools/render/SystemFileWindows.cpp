#include "SystemFile.h"

#include <algorithm>

#include <windows.h>

namespace render::systemfile
{
namespace
{
HANDLE handleOf (Handle file)
{
    return reinterpret_cast<HANDLE> (file);
}

// No single write or read may pass what one call takes.
constexpr size_t largestTransfer = 1u << 30;
} // namespace

static_assert (none == (Handle) -1, "INVALID_HANDLE_VALUE is -1, the same as none");

Handle createTruncated (const juce::File& file)
{
    // Shared for deletion, so that an interrupted run can remove the file while it is being
    // written: the system removes it as the process ends and its handles close.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<Handle> (handle);
}

bool seekTo (Handle file, juce::int64 position)
{
    LARGE_INTEGER distance;
    distance.QuadPart = position;
    return SetFilePointerEx (handleOf (file), distance, nullptr, FILE_BEGIN) != 0;
}

juce::int64 writeSome (Handle file, const void* data, size_t numBytes)
{
    DWORD written = 0;
    if (! WriteFile (handleOf (file), data, (DWORD) std::min (numBytes, largestTransfer), &written, nullptr))
        return -1;
    return (juce::int64) written;
}

void close (Handle file)
{
    CloseHandle (handleOf (file));
}

Handle openForReading (const juce::File& file)
{
    // Shared for writing and deletion, as other programs expect of a reader. A named pipe opens
    // without waiting for its other end, and a directory does not open at all.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<Handle> (handle);
}

bool isRegularFile (Handle file)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    return GetFileType (handleOf (file)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle (handleOf (file), &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

juce::int64 sizeOf (Handle file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx (handleOf (file), &size) != 0 ? (juce::int64) size.QuadPart : -1;
}

juce::int64 readSome (Handle file, void* data, size_t numBytes)
{
    DWORD got = 0;
    if (! ReadFile (handleOf (file), data, (DWORD) std::min (numBytes, largestTransfer), &got, nullptr))
        return -1;
    return (juce::int64) got;
}
} // namespace render::systemfile
