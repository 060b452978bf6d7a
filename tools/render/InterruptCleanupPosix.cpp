#include "InterruptCleanup.h"

#include "InterruptCleanupPlatform.h"

#include <csignal>
#include <unistd.h>

namespace render::interruptcleanup
{
namespace
{
// Ctrl-C, a kill, a closed terminal and the quit key.
constexpr int stoppingSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

// The C library calls it, hence C linkage; static keeps it this file's own (C linkage alone would
// make it a global name).
extern "C"
{
    static void removeWatchedFilesAndStop (int signalNumber)
    {
        removeWatchedFiles();
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}
} // namespace

void removeFileNow (const char* path)
{
    ::unlink (path);
}

void install()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeWatchedFilesAndStop;
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : stoppingSignals)
        sigaddset (&action.sa_mask, signalNumber);
    // A signal ignored at start stays ignored, as nohup and a script's background jobs expect.
    for (const auto signalNumber : stoppingSignals)
    {
        struct sigaction current
        {
        };
        if (sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }
}
} // namespace render::interruptcleanup
