#include "ParentConsole.h"

#include <cstdio>

#include <windows.h>

namespace standalone
{
namespace
{
/** A stream that goes nowhere is pointed at the console; one redirected to a file or a pipe by
    whoever started the application is left as it is. */
void pointAtConsole (DWORD standardHandle, std::FILE* stream)
{
    const auto handle = GetStdHandle (standardHandle);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType (handle) != FILE_TYPE_UNKNOWN)
        return;
    if (std::freopen ("CONOUT$", "w", stream) != nullptr)
        std::setvbuf (stream, nullptr, _IONBF, 0);
}
} // namespace

// A program built for the desktop gets no console of its own, and the one it was started from
// shows nothing it writes unless it attaches there.
void useParentConsole()
{
    if (! AttachConsole (ATTACH_PARENT_PROCESS))
        return;
    pointAtConsole (STD_OUTPUT_HANDLE, stdout);
    pointAtConsole (STD_ERROR_HANDLE, stderr);
}
} // namespace standalone
