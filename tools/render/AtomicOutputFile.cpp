#include "AtomicOutputFile.h"

#include "AtomicReplace.h"
#include "CommandLineParts.h"
#include "InterruptCleanup.h"

#include <filesystem>
#include <mutex>

namespace render
{
namespace
{
// A name of a directory's entry may have at most 255 bytes on the usual file systems (and 255
// UTF-16 units on Windows's, which are never more than its UTF-8 bytes).
constexpr int longestNameBytes = 255;

/** A hidden name beside the destination, as the framework's temporary files are named
    (".NAME_tempXXXX.EXT"), with NAME shortened as needed so that a destination of a legal name
    always gets a legal temporary one. */
juce::File temporaryFor (const juce::File& destination)
{
    // The framework's process-wide random generator is not safe to call from the threads of a
    // batch at once.
    static std::mutex naming;
    const std::scoped_lock lock (naming);

    auto stem = destination.getFileNameWithoutExtension();
    const auto extension = destination.getFileExtension();
    for (;;)
    {
        const auto name = "." + stem + "_temp" +
                          juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + extension;
        if ((int) name.getNumBytesAsUTF8() > longestNameBytes && stem.isNotEmpty())
        {
            stem = stem.dropLastCharacters (1);
            continue;
        }
        const auto candidate = destination.getSiblingFile (name);
        if (! candidate.exists())
            return candidate;
    }
}
} // namespace

AtomicOutputFile::AtomicOutputFile (const juce::File& destination, bool replaceReadOnly)
    : target (destination), replacingReadOnly (replaceReadOnly),
      temporary (destination, temporaryFor (destination))
{
}

AtomicOutputFile::~AtomicOutputFile()
{
    // The stream is closed before its file is deleted. After a commit the temporary name is gone,
    // so there is nothing left to delete.
    stream.reset();
    temporary.deleteTemporaryFile();
    interruptcleanup::forget (interruptSlot);
}

juce::Result AtomicOutputFile::open()
{
    const auto name = commandline::shownPath (target);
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
        return juce::Result::fail ("cannot write " + commandline::shownPath (target) + ": " +
                                   replaced.getErrorMessage());
    interruptcleanup::forget (interruptSlot);
    interruptSlot = -1;
    return juce::Result::ok();
}
} // namespace render
