#pragma once

#include "ReportingFileStream.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace render
{
/** A file written beside its destination under a temporary name and renamed over it only when
    complete, so that a failed or interrupted run leaves no partial file and any earlier file
    untouched. The temporary file is removed when this is destroyed without a commit, and when the
    program is stopped by a signal (see interruptcleanup). A file that is replaced keeps its
    permissions. */
class AtomicOutputFile
{
public:
    /** `replaceReadOnly`: the user asked for a read-only destination to be replaced. */
    explicit AtomicOutputFile (const juce::File& destination, bool replaceReadOnly = false);
    ~AtomicOutputFile();

    /** Creates the temporary file; fails with the system's reason, when the destination exists
        and is not a regular file (a FIFO, a device or a directory is never replaced), or when it
        is read-only and not to be replaced. */
    juce::Result open();

    /** The stream into the temporary file (after a successful open). Whoever writes may take
        ownership; it must be gone, with everything written, before commit. */
    std::unique_ptr<ReportingFileStream> takeStream() { return std::move (stream); }

    /** Replaces the destination with the temporary file in one step. */
    juce::Result commit();

    const juce::File& destination() const noexcept { return target; }

private:
    juce::File target;
    bool replacingReadOnly;
    std::optional<std::filesystem::perms> keptPermissions; // the destination's, when it exists
    juce::TemporaryFile temporary;
    std::unique_ptr<ReportingFileStream> stream;
    int interruptSlot = -1;
};
} // namespace render
