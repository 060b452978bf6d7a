#include "AtomicReplace.h"

#include "SystemError.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
bool mayWriteExisting (const juce::File& file)
{
    // As cp and rm do, a file its owner made read-only is not replaced unasked, even for root.
    struct stat status = {};
    const auto* path = file.getFullPathName().toRawUTF8();
    return ::stat (path, &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access (path, W_OK) == 0;
}

juce::Result replaceAtomically (const juce::File& replacement, const juce::File& destination)
{
    // The framework's move deletes the destination first; rename replaces it atomically.
    if (std::rename (replacement.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) !=
        0)
        return juce::Result::fail (commandline::lastSystemError());
    return juce::Result::ok();
}
} // namespace render
