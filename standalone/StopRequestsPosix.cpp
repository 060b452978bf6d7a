// SIGTERM (a session manager), SIGINT (a terminal's Ctrl-C) and SIGHUP (a closed terminal).

#include "StopRequests.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace standalone
{
namespace
{
int wakePipe[2] = { -1, -1 };
volatile std::sig_atomic_t quitRequested = 0;

// Async-signal-safe: a flag and a write. A second signal while the quit is under way gets the
// default action, so a stuck application can still be ended.
void onQuitSignal (int signalNumber)
{
    if (quitRequested != 0)
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }
    quitRequested = 1;
    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);
    errno = savedErrno;
}

void installHandler (int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (signalNumber, &action, nullptr);
}

/** The framework puts its own Ctrl-C handler (a quit that saves nothing) in place when it creates
    its message loop; ours goes back on top as soon as it has. */
void reclaimInterrupt()
{
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        struct sigaction current = {};
        sigaction (SIGINT, nullptr, &current);
        if (current.sa_handler != onQuitSignal)
        {
            installHandler (SIGINT);
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

/** Waits for the signal handler's byte on its own thread and turns it into the normal quit. */
void watch()
{
    reclaimInterrupt();

    char byte = 0;
    for (;;)
    {
        const auto got = read (wakePipe[0], &byte, 1);
        if (got == 1)
        {
            requestQuitFromAnyThread();
            return;
        }
        if (got == 0 || errno != EINTR)
            return;
    }
}
} // namespace

void quitOnStopRequests()
{
    if (pipe2 (wakePipe, O_CLOEXEC) != 0)
        return;
    installHandler (SIGTERM);
    installHandler (SIGINT);
    installHandler (SIGHUP);
    std::thread (watch).detach();
}

juce::String stopRequestsHelp()
{
    return "SIGTERM, SIGINT and SIGHUP quit as the window's close button does, keeping both.\n";
}
} // namespace standalone
