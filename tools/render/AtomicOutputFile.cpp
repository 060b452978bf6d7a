#include "AtomicOutputFile.h"

#include "AtomicReplace.h"
#include "InterruptCleanup.h"

#include <filesystem>
#include <mutex>

namespace render
{
namespace
{
// The framework names temporary files from one process-wide random generator, which is not
// safe to call from the threads of a batch at once.
juce::TemporaryFile temporaryFor (const juce::File& destination)
{
    static std::mutex naming;
    const std::scoped_lock lock (naming);
    return juce::TemporaryFile (destination, juce::TemporaryFile::useHiddenFile);
}
} // namespace

AtomicOutputFile::AtomicOutputFile (const juce::File& destination, bool replaceReadOnly)
    : target (destination), replacingReadOnly (replaceReadOnly), temporary (temporaryFor (destination))
{
}

AtomicOutputFile::~AtomicOutputFile()
{
    stream.reset();
    temporary.deleteTemporaryFile();
    interruptcleanup::forget (interruptSlot);
}

juce::Result AtomicOutputFile::open()
{
    const auto name = target.getFullPathName();
    std::error_code error;
    const auto status = std::filesystem::status (std::filesystem::u8path (name.toRawUTF8()), error);
    if (std::filesystem::exists (status) && ! std::filesystem::is_regular_file (status))
        return juce::Result::fail ("cannot write " + name + ": " +
                                   (std::filesystem::is_directory (status)
                                        ? "it is a directory"
                                        : "it exists and is not a regular file"));

    if (std::filesystem::exists (status))
    {
        if (! mayWriteExisting (target) && ! replacingReadOnly)
            return juce::Result::fail ("cannot write " + name + ": it is read-only (--force replaces it)");
        keptPermissions = status.permissions();
    }

    interruptSlot = interruptcleanup::watch (temporary.getFile());
    stream = std::make_unique<ReportingFileStream> (temporary.getFile());
    if (! stream->openedOk())
        return juce::Result::fail ("cannot write " + name + ": " + stream->error());
    return juce::Result::ok();
}

juce::Result AtomicOutputFile::commit()
{
    std::error_code error;
    if (keptPermissions)
        std::filesystem::permissions (
            std::filesystem::u8path (temporary.getFile().getFullPathName().toRawUTF8()), *keptPermissions,
            error);

    if (const auto replaced = replaceAtomically (temporary.getFile(), target); replaced.failed())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " +
                                   replaced.getErrorMessage());
    interruptcleanup::forget (interruptSlot);
    interruptSlot = -1;
    return juce::Result::ok();
}
} // namespace render
