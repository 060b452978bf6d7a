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
    if (GetFileType (opened.handle) != FILE_TYPE_DISK ||
        ! GetFileInformationByHandle (opened.handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return juce::Result::fail ("is not a regular file");

    sizeBytes = (juce::int64) (((ULONGLONG) information.nFileSizeHigh << 32) | information.nFileSizeLow);
    if (sizeBytes > limitBytes)
        return juce::Result::ok();

    bytes.resize ((size_t) limitBytes + 1);
    size_t got = 0;
    DWORD n = 0;
    while (got < bytes.size() &&
           ReadFile (opened.handle, bytes.data() + got, (DWORD) (bytes.size() - got), &n, nullptr) && n > 0)
        got += n;
    bytes.resize (got);
    return juce::Result::ok();
}

juce::Result renameEntry (const juce::File& from, const juce::File& to)
{
    if (! MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                       0))
        return juce::Result::fail (commandline::lastSystemError());
    return juce::Result::ok();
}
} // namespace standalone
