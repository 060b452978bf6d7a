#pragma once

#include "SystemFile.h"

#include <juce_core/juce_core.h>

namespace render
{
/** An unbuffered output stream on a file that keeps the system's reason for a failed write
    (a full disk, a file size limit), which the framework's file stream drops on a short write. */
class ReportingFileStream : public juce::OutputStream
{
public:
    /** Creates or truncates the file; `error()` says why when that failed. */
    explicit ReportingFileStream (const juce::File& file);
    ~ReportingFileStream() override;

    bool openedOk() const noexcept { return handle != systemfile::none; }

    /** The system's text for the first failure, or empty. */
    const juce::String& error() const noexcept { return firstError; }

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool fail();

    systemfile::Handle handle;
    juce::int64 position = 0;
    juce::String firstError;
};
} // namespace render
