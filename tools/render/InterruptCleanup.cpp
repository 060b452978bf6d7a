#include "InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace render::interruptcleanup
{
namespace
{
constexpr int slotCount = 4; // the rendered file and the saved state, with room to spare
constexpr size_t pathBytes = 4096;

char paths[slotCount][pathBytes];
volatile std::sig_atomic_t inUse[slotCount];

extern "C" void removeWatchedFiles (int signalNumber)
{
    for (int i = 0; i < slotCount; ++i)
        if (inUse[i] != 0)
            ::unlink (paths[i]);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = removeWatchedFiles;
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

int watch (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    if (std::strlen (path) >= pathBytes)
        return -1;

    for (int i = 0; i < slotCount; ++i)
    {
        if (inUse[i] == 0)
        {
            std::strcpy (paths[i], path);
            std::atomic_signal_fence (std::memory_order_release); // the path is whole before the handler may see it
            inUse[i] = 1;
            return i;
        }
    }
    return -1;
}

void forget (int slot)
{
    if (slot >= 0 && slot < slotCount)
        inUse[slot] = 0;
}
} // namespace render::interruptcleanup
