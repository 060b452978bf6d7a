#include "InterruptCleanup.h"

#include "InterruptCleanupPlatform.h"

#include <atomic>
#include <cstring>

namespace render::interruptcleanup
{
namespace
{
// The rendered file and the saved state, or one output for each render of a batch running at once.
constexpr int slotCount = 64;
constexpr size_t pathBytes = 4096;
constexpr int freeSlot = 0, claimedSlot = 1, watchedSlot = 2;

char paths[slotCount][pathBytes];
// Lock-free, so that the handler may read them; a render thread claims a slot before it fills it.
std::atomic<int> slotState[slotCount];
static_assert (std::atomic<int>::is_always_lock_free);
} // namespace

void removeWatchedFiles()
{
    for (int i = 0; i < slotCount; ++i)
        if (slotState[i].load (std::memory_order_acquire) == watchedSlot)
            removeFileNow (paths[i]);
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
