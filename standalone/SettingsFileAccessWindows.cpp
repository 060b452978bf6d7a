/*
 * Reads, replaces and renames files through Win32 calls, with each opened handle held by a local
 * owner that closes it on return. A replacement resolves links first, writes and flushes a
 * temporary file in the target's folder, and only then swaps it in, so a failed write never
 * touches the target. Failures come back as results carrying the system's reason.
 */
#include "SettingsFileAccess.h"

#include "SystemError.h"

#include <windows.h>

namespace standalone
{
namespace
{
/** Closes the handle when it goes. */
struct OpenFile
{
    HANDLE handle;
    ~OpenFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }
};

// Call it straight after the failed call, as a later one may replace the thread's last error. The
// result is built before an OpenFile in the caller closes its handle.
juce::Result systemFailure()
{
    return juce::Result::fail (commandline::lastSystemError());
}

/** The file a path leads to once every link on the way is followed, as the system resolves it;
    the path itself when nothing is there yet. */
juce::File followLinks (const juce::File& file)
{
    // Access 0 asks for no right to the contents, so a file that cannot be read can still be
    // resolved. The backup flag lets a folder open too.
    const OpenFile opened { CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr) };
    if (opened.handle == INVALID_HANDLE_VALUE)
        return file;
    std::wstring path (MAX_PATH, L'\0');
    for (;;)
    {
        // When the buffer is too small this returns the size needed, terminator included; on
        // success, the length without it. A path of 300 characters thus gives 301 against the
        // first 260, the buffer grows to 301, and the second pass gives 300, which is below the
        // size and ends the loop.
        const auto length = GetFinalPathNameByHandleW (opened.handle, path.data(), (DWORD) path.size(), 0);
        if (length == 0)
            return file;
        if (length < path.size())
        {
            // The system's answer has the long-path prefix, which the framework's paths do not.
            const juce::String resolved (path.c_str(), (size_t) length);
            // The UNC form is tested first because it also starts with the shorter prefix:
            // \\?\UNC\server\share loses eight characters and regains two backslashes as
            // \\server\share, while \\?\C:\a becomes C:\a.
            return juce::File (resolved.startsWith ("\\\\?\\UNC\\") ? "\\\\" + resolved.substring (8)
                               : resolved.startsWith ("\\\\?\\")    ? resolved.substring (4)
                                                                    : resolved);
        }
        path.resize (length);
    }
}

/** Writes all the bytes to a new file and onto the disk. */
juce::Result writeNew (const juce::File& file, const std::string& bytes)
{
    // CREATE_NEW fails if the name is taken, so replaceFile deletes any leftover first. Sharing
    // mode 0 keeps others from opening the file while it is written.
    const OpenFile created { CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr) };
    if (created.handle == INVALID_HANDLE_VALUE)
        return systemFailure();
    for (size_t done = 0; done < bytes.size();)
    {
        DWORD n = 0;
        // A write may take fewer bytes than asked, so the loop goes on from what is done. Zero
        // bytes count as a failure, or the loop could spin forever.
        if (! WriteFile (created.handle, bytes.data() + done, (DWORD) (bytes.size() - done), &n, nullptr) ||
            n == 0)
            return systemFailure();
        done += n;
    }
    return FlushFileBuffers (created.handle) ? juce::Result::ok() : systemFailure();
}
} // namespace

juce::String settingsFolderName()
{
    return {};
}

juce::String settingsPlaceHelp()
{
    return "%APPDATA%\\Zarv\\Zarv.settings";
}

bool nothingAt (const juce::File& file)
{
    if (GetFileAttributesW (file.getFullPathName().toWideCharPointer()) != INVALID_FILE_ATTRIBUTES)
        return false;
    // Other errors, such as denied access, do not count as absence: the caller goes on to read and
    // reports the reason.
    const auto error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

juce::Result readRegularFile (const juce::File& file, juce::int64 limitBytes, std::string& bytes,
                              juce::int64& sizeBytes)
{
    // Opened as the framework would, following links; a folder opens too, to be told apart.
    const OpenFile opened { CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr) };
    if (opened.handle == INVALID_HANDLE_VALUE)
        return juce::Result::fail ("cannot be read (" + commandline::lastSystemError() + ")");

    BY_HANDLE_FILE_INFORMATION information = {};
    // The type test turns away pipes and consoles, the attribute test folders.
    if (GetFileType (opened.handle) != FILE_TYPE_DISK ||
        ! GetFileInformationByHandle (opened.handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return juce::Result::fail ("is not a regular file");

    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 give 4294967301.
    sizeBytes = (juce::int64) (((ULONGLONG) information.nFileSizeHigh << 32) | information.nFileSizeLow);
    // Succeeds with bytes untouched, so the caller must compare sizeBytes with the limit itself.
    if (sizeBytes > limitBytes)
        return juce::Result::ok();

    // The extra byte reveals a file that grew after its size was taken: with a limit of 1048576, a
    // result of 1048577 bytes tells the caller it went over.
    bytes.resize ((size_t) limitBytes + 1);
    size_t got = 0;
    DWORD n = 0;
    while (got < bytes.size() &&
           ReadFile (opened.handle, bytes.data() + got, (DWORD) (bytes.size() - got), &n, nullptr) && n > 0)
        got += n;
    bytes.resize (got);
    return juce::Result::ok();
}

juce::Result replaceFile (const juce::File& file, const std::string& bytes)
{
    const auto target = followLinks (file);
    if (const auto folder = target.getParentDirectory().createDirectory(); folder.failed())
        return folder;

    // In the same folder the swap stays a rename within one volume; the process id keeps two
    // running instances apart.
    const auto temporary = target.getSiblingFile (target.getFileName() + "." +
                                                  juce::String ((int) GetCurrentProcessId()) + ".saving");
    DeleteFileW (temporary.getFullPathName().toWideCharPointer()); // left by a crash of an earlier process
    auto result = writeNew (temporary, bytes);

    // Replacing keeps the old file's permissions and attributes; a first save has none to keep.
    const auto targetName = target.getFullPathName();
    const auto temporaryName = temporary.getFullPathName();
    // ReplaceFileW needs an existing target, so a first save moves the file instead. That move has
    // no replace flag and fails if a target has appeared meanwhile.
    if (result.wasOk() &&
        ! (GetFileAttributesW (targetName.toWideCharPointer()) != INVALID_FILE_ATTRIBUTES
               ? ReplaceFileW (targetName.toWideCharPointer(), temporaryName.toWideCharPointer(), nullptr, 0,
                               nullptr, nullptr)
               : MoveFileExW (temporaryName.toWideCharPointer(), targetName.toWideCharPointer(),
                              MOVEFILE_WRITE_THROUGH)))
        result = systemFailure();
    if (result.failed())
        DeleteFileW (temporaryName.toWideCharPointer());
    return result;
}

juce::Result renameEntry (const juce::File& from, const juce::File& to)
{
    // Without flags the move neither overwrites an existing entry nor copies to another volume.
    if (! MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                       0))
        return juce::Result::fail (commandline::lastSystemError());
    return juce::Result::ok();
}
} // namespace standalone
