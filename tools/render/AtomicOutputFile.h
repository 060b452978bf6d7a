#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
/** A file written beside its destination under a temporary name and renamed over it only when
    complete, so that a failed run leaves no partial file and any earlier file untouched. The
    temporary file is removed when this is destroyed without a commit. */
class AtomicOutputFile
{
public:
    explicit AtomicOutputFile (const juce::File& destination);

    /** Creates the temporary file; fails with the system's reason. */
    juce::Result open();

    /** The stream into the temporary file (after a successful open). Whoever writes may take
        ownership; it must be gone, with everything flushed, before commit. */
    std::unique_ptr<juce::FileOutputStream> takeStream() { return std::move (stream); }

    /** Replaces the destination with the temporary file in one step. */
    juce::Result commit();

    const juce::File& destination() const noexcept { return target; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
};
} // namespace render
