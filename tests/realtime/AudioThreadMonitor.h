#pragma once

#include <cstdint>

/** Counts what a real-time thread must never do: allocate, free, or wait on a mutex, read-write
    lock, condition variable or semaphore. The test executable interposes the C library's and the
    C++ runtime's entry points; only threads that marked themselves are counted. */
namespace audiothread
{
struct Counts
{
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t mutexWaits = 0;
    std::int64_t rwlockWaits = 0;
    std::int64_t conditionWaits = 0;
    std::int64_t semaphoreWaits = 0;

    std::int64_t total() const noexcept
    {
        return allocations + frees + mutexWaits + rwlockWaits + conditionWaits + semaphoreWaits;
    }
};

/** Starts or stops counting on the calling thread. */
void markThisThread (bool counted) noexcept;

Counts counts() noexcept;
void resetCounts() noexcept;

/** Marks the calling thread for the life of the object. */
struct ScopedMark
{
    ScopedMark() noexcept { markThisThread (true); }
    ~ScopedMark() { markThisThread (false); }
    ScopedMark (const ScopedMark&) = delete;
    ScopedMark& operator= (const ScopedMark&) = delete;
};
} // namespace audiothread
