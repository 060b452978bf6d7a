#include "AtomicReplace.h"

#include "SystemError.h"

#include <windows.h>

namespace render
{
bool mayWriteExisting (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

juce::Result replaceAtomically (const juce::File& replacement, const juce::File& destination)
{
    const auto* to = destination.getFullPathName().toWideCharPointer();

    // The system refuses to replace a read-only file; its attribute is taken off just before, and
    // the replacement carries the destination's attributes already.
    const auto attributes = GetFileAttributesW (to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW (to, attributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);

    if (! MoveFileExW (replacement.getFullPathName().toWideCharPointer(), to,
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        const auto reason = commandline::lastSystemError();
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW (to, attributes);
        return juce::Result::fail (reason);
    }
    return juce::Result::ok();
}
} // namespace render
