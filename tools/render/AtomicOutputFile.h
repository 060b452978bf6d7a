#pragma once

#include "ReportingFileStream.h"

#include <memory>

namespace render
{
/** A file written beside its destination under a temporary name and renamed over it only when
    complete, so that a failed or interrupted run leaves no partial file and any earlier file
    untouched. The temporary file is removed when this is destroyed without a commit, and on
    SIGINT or SIGTERM. */
class AtomicOutputFile
{
public:
    explicit AtomicOutputFile (const juce::File& destination);
    ~AtomicOutputFile();

    /** Creates the temporary file; fails with the system's reason, or when the destination
        exists and is not a regular file (a FIFO, a device or a directory is never replaced). */
    juce::Result open();

    /** The stream into the temporary file (after a successful open). Whoever writes may take
        ownership; it must be gone, with everything written, before commit. */
    std::unique_ptr<ReportingFileStream> takeStream() { return std::move (stream); }

    /** Replaces the destination with the temporary file in one step. */
    juce::Result commit();

    const juce::File& destination() const noexcept { return target; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<ReportingFileStream> stream;
    int interruptSlot = -1;
};
} // namespace render
