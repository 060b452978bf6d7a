#include "InterruptCleanup.h"

#include "InterruptCleanupPlatform.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <unistd.h>

namespace render::interruptcleanup
{
namespace
{
// Whose default is not to end the program, or that cannot be caught: every other signal (the
// real-time ones too) ends it, and so removes the files first.
constexpr int nonEndingSignals[] = { SIGCHLD, SIGCONT, SIGSTOP,  SIGTSTP, SIGTTIN,
                                     SIGTTOU, SIGURG,  SIGWINCH, SIGKILL };
// A fault comes back when its handler returns, then to the default action with its own context.
constexpr int faults[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS };

template <size_t count> bool isOneOf (int signalNumber, const int (&list)[count])
{
    return std::find (std::begin (list), std::end (list), signalNumber) != std::end (list);
}

// The C library calls it, hence C linkage; static keeps it this file's own (C linkage alone would
// make it a global name).
extern "C"
{
    static void removeWatchedFilesAndStop (int signalNumber, siginfo_t* info, void*)
    {
        removeWatchedFiles();
        std::signal (signalNumber, SIG_DFL);
        // One sent by kill or raise comes only once: send it again. A fault repeats by itself.
        if (info == nullptr || info->si_code <= 0 || ! isOneOf (signalNumber, faults))
            std::raise (signalNumber);
    }
}

// For a stack overflow, whose handler cannot run on the stack that overflowed.
alignas (16) char alternateStack[1 << 16];
} // namespace

void removeFileNow (const char* path)
{
    ::unlink (path);
}

void install()
{
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    sigaltstack (&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = removeWatchedFilesAndStop;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset (&action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    {
        // A signal ignored when the program starts stays ignored, as nohup and a script's
        // background jobs expect, and one handled already (a profiler's, a sanitizer's) is kept.
        struct sigaction current
        {
        };
        if (! isOneOf (signalNumber, nonEndingSignals) && sigaction (signalNumber, nullptr, &current) == 0 &&
            (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
            sigaction (signalNumber, &action, nullptr);
    }
}
} // namespace render::interruptcleanup
