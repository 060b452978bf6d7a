#include "InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace render::interruptcleanup
{
namespace
{
// The rendered file and the saved state, or one output for each render of a batch running at once.
constexpr int slotCount = 64;
constexpr size_t pathBytes = 4096;
constexpr int freeSlot = 0, claimedSlot = 1, watchedSlot = 2;

// Ctrl-C, a kill, a closed terminal and the quit key.
constexpr int stoppingSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

char paths[slotCount][pathBytes];
// Lock-free, so that the handler may read them; a render thread claims a slot before it fills it.
std::atomic<int> slotState[slotCount];
static_assert (std::atomic<int>::is_always_lock_free);

// The C library calls it, hence C linkage; static keeps it this file's own (C linkage alone would
// make it a global name).
extern "C"
{
    static void removeWatchedFiles (int signalNumber)
    {
        for (int i = 0; i < slotCount; ++i)
            if (slotState[i].load (std::memory_order_acquire) == watchedSlot)
                ::unlink (paths[i]);

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
}
} // namespace

void install()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeWatchedFiles;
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

int watch (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    if (std::strlen (path) >= pathBytes)
        return -1;

    for (int i = 0; i < slotCount; ++i)
    {
        auto expected = freeSlot;
        if (slotState[i].compare_exchange_strong (expected, claimedSlot))
        {
            std::strcpy (paths[i], path);
            slotState[i].store (watchedSlot,
                                std::memory_order_release); // the path is whole before the handler may see it
            return i;
        }
    }
    return -1;
}

void forget (int slot)
{
    if (slot >= 0 && slot < slotCount)
        slotState[slot].store (freeSlot, std::memory_order_release);
}
} // namespace render::interruptcleanup
