#include "InterruptCleanup.h"

#include "InterruptCleanupPlatform.h"

#include <windows.h>

namespace render::interruptcleanup
{
namespace
{
constexpr int widePathChars = 4096;

// The system runs it on a thread of its own for Ctrl+C, Ctrl+Break, a closed console, a log-off
// and a shut-down. Returning FALSE passes the event on to the default handler, which ends the
// process as it would have ended without this one.
BOOL WINAPI removeWatchedFilesAndStop (DWORD)
{
    removeWatchedFiles();
    return FALSE;
}
} // namespace

void removeFileNow (const char* path)
{
    // Not a signal handler here but an ordinary thread, so the conversion may run.
    wchar_t widePath[widePathChars];
    if (MultiByteToWideChar (CP_UTF8, 0, path, -1, widePath, widePathChars) > 0)
        DeleteFileW (widePath);
}

void install()
{
    // A console that ignores Ctrl+C (a process started with it ignored) passes that on to its
    // processes, and the system then calls no handler for it: ignored at start stays ignored.
    SetConsoleCtrlHandler (removeWatchedFilesAndStop, TRUE);
}
} // namespace render::interruptcleanup
