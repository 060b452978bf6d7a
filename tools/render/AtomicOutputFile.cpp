/*
 * Writes output under a temporary name and moves it into place at the end. The order is open, take
 * the stream, write and destroy the stream, then commit. The destructor clears up after whichever
 * step was reached last. From open until commit or destruction, the interrupt slot keeps the
 * temporary file registered for removal on a signal.
 */
#include "AtomicOutputFile.h"

#include "InterruptCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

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
    // The stream is closed before its file is deleted. After a commit the temporary name is gone,
    // so there is nothing left to delete.
    stream.reset();
    temporary.deleteTemporaryFile();
    interruptcleanup::forget (interruptSlot);
}

juce::Result AtomicOutputFile::open()
{
    const auto name = target.getFullPathName();
    std::error_code error;
    // Symbolic links are followed, so a link to a directory is refused as a directory.
    const auto status = std::filesystem::status (name.toStdString(), error);
    if (std::filesystem::exists (status) && ! std::filesystem::is_regular_file (status))
        return juce::Result::fail ("cannot write " + name + ": " +
                                   (std::filesystem::is_directory (status)
                                        ? "it is a directory"
                                        : "it exists and is not a regular file"));

    if (std::filesystem::exists (status))
    {
        // As cp and rm do, a file its owner made read-only is not replaced unasked, even for root.
        using std::filesystem::perms;
        const auto permissions = status.permissions();
        // Both tests are needed: root passes the access check even on a file of mode 0444, which
        // the permission bits catch, while another user's 0644 file has a write bit but fails the
        // access check.
        const auto writable =
            (permissions & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none &&
            ::access (name.toRawUTF8(), W_OK) == 0;
        if (! writable && ! replacingReadOnly)
            return juce::Result::fail ("cannot write " + name + ": it is read-only (--force replaces it)");
        keptPermissions = permissions;
    }

    // Watched before the stream creates the file, so that a signal in between cannot leave it
    // behind.
    interruptSlot = interruptcleanup::watch (temporary.getFile());
    stream = std::make_unique<ReportingFileStream> (temporary.getFile());
    if (! stream->openedOk())
        return juce::Result::fail ("cannot write " + name + ": " + stream->error());
    return juce::Result::ok();
}

juce::Result AtomicOutputFile::commit()
{
    std::error_code error;
    // Set before the rename, so that the new file never appears at the destination with other
    // permissions.
    if (keptPermissions)
        std::filesystem::permissions (temporary.getFile().getFullPathName().toStdString(), *keptPermissions,
                                      error);

    // The framework's move deletes the destination first; rename replaces it atomically.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                     target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " +
                                   juce::String (std::strerror (errno)));
    // Done only once the rename has succeeded; after a failure the file stays watched until the
    // destructor removes it.
    interruptcleanup::forget (interruptSlot);
    interruptSlot = -1;
    return juce::Result::ok();
}
} // namespace render
