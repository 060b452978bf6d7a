// Ctrl+C and Ctrl+Break in the console the application was started from, that console closed, and
// the user logging off or the system shutting down. The framework's window answers the system's
// own close messages; these reach only a console's programs.

#include "StopRequests.h"

#include <atomic>

#include <windows.h>

namespace standalone
{
namespace
{
std::atomic<bool> quitRequested { false };

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI onConsoleEvent (DWORD event)
{
    // A second request while the quit is under way ends the process as the system would, so a
    // stuck application can still be ended.
    if (quitRequested.exchange (true))
        return FALSE;

    requestQuitFromAnyThread();

    // The system ends the process as soon as the handler returns from these, so it waits for the
    // quit, which ends the process itself, within the few seconds the system grants.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep (INFINITE);
    return TRUE;
}
} // namespace

void quitOnStopRequests()
{
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

juce::String stopRequestsHelp()
{
    return "Ctrl+C, Ctrl+Break and closing the console it was started from quit as the window's\n"
           "close button does, keeping both.\n";
}
} // namespace standalone
