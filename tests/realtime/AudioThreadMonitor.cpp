/*
 * Replaces the C library's allocation and blocking-wait functions, and the C++ allocation
 * operators, with versions that tally the call and then forward it. A thread-local flag decides
 * whether a call is tallied, while the tallies themselves are shared by the whole process.
 * Allocation forwards straight to glibc's internal symbols, and waits go through a pointer that is
 * looked up on first use and cached. A measurement resets the tallies, lets a marked thread do its
 * work, joins it and then reads the tallies.
 */
#include "AudioThreadMonitor.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// glibc has no allocation hooks any more, so the symbols themselves are replaced in this
// executable: allocation goes straight to glibc's own allocator, waits to the next definition.

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace audiothread
{
namespace
{
enum Kind
{
    allocation,
    release,
    mutexWait,
    rwlockWait,
    conditionWait,
    semaphoreWait,
    // Sizes the tally array, so it has to stay last. A new kind goes above it and also needs its
    // own line in counts().
    numKinds
};

// Plain zero-initialised data: usable before any constructor has run, and without a TLS
// initialiser that could itself allocate.
thread_local bool counted = false;
// Indexed by Kind and shared by every marked thread.
std::atomic<std::int64_t> tallies[numKinds];

inline void note (Kind kind) noexcept
{
    // An unmarked thread touches nothing but its own flag. Relaxed order is enough for a sum; a
    // reader gets the final value by joining the counted thread first.
    if (counted)
        tallies[kind].fetch_add (1, std::memory_order_relaxed);
}

/** The definition behind ours, looked up once without a static guard (the guard may wait). */
template <typename Function> Function* next (std::atomic<void*>& cache, const char* name) noexcept
{
    // Pairs with the release store below. Two threads may both find the cache empty and both look
    // the name up, but they store the same address, so it doesn't matter which store wins.
    auto* found = cache.load (std::memory_order_acquire);
    if (found == nullptr)
    {
        found = dlsym (RTLD_NEXT, name);
        // Without a definition to forward to, going on would mean a call through a null pointer.
        if (found == nullptr)
            std::abort();
        cache.store (found, std::memory_order_release);
    }
    return reinterpret_cast<Function*> (found);
}

// A request for 0 bytes becomes 1, because malloc may answer 0 with null and operator new must not
// return null. The call goes to __libc_malloc and not to the malloc below, so one new is tallied
// once, not twice.
void* allocateOrThrow (size_t size)
{
    note (allocation);
    if (auto* memory = __libc_malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    note (allocation);
    if (auto* memory = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The common end of free and of every operator delete here, so a release is tallied in one place.
void releaseMemory (void* memory) noexcept
{
    // Freeing nothing is no work (an empty buffer's destructor does it).
    if (memory != nullptr)
        note (release);
    __libc_free (memory);
}
} // namespace

void markThisThread (bool shouldCount) noexcept
{
    counted = shouldCount;
}

// Takes six separate loads, not one snapshot. While a marked thread is still running, the fields
// can come from slightly different moments.
Counts counts() noexcept
{
    Counts c;
    c.allocations = tallies[allocation].load();
    c.frees = tallies[release].load();
    c.mutexWaits = tallies[mutexWait].load();
    c.rwlockWaits = tallies[rwlockWait].load();
    c.conditionWaits = tallies[conditionWait].load();
    c.semaphoreWaits = tallies[semaphoreWait].load();
    return c;
}

// Clears the tallies one by one and leaves each thread's mark as it was. Call it while no marked
// thread is running, or calls made during the loop may be partly kept.
void resetCounts() noexcept
{
    for (auto& tally : tallies)
        tally.store (0);
}
} // namespace audiothread

using audiothread::note;

// The names must be unmangled and exported, so that calls from shared libraries, the C++ runtime
// included, can bind to these definitions as well.
#define ZARV_EXPORT extern "C" __attribute__ ((visibility ("default")))

ZARV_EXPORT void* malloc (size_t size)
{
    note (audiothread::allocation);
    return __libc_malloc (size);
}

ZARV_EXPORT void* calloc (size_t count, size_t size)
{
    note (audiothread::allocation);
    return __libc_calloc (count, size);
}

// Tallied as one allocation whether the block grows, shrinks or moves; no release is tallied for
// the old block.
ZARV_EXPORT void* realloc (void* memory, size_t size)
{
    note (audiothread::allocation);
    return __libc_realloc (memory, size);
}

ZARV_EXPORT void* aligned_alloc (size_t alignment, size_t size)
{
    note (audiothread::allocation);
    return __libc_memalign (alignment, size);
}

ZARV_EXPORT void* memalign (size_t alignment, size_t size)
{
    note (audiothread::allocation);
    return __libc_memalign (alignment, size);
}

ZARV_EXPORT int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (audiothread::allocation);
    // Accepts powers of two no smaller than a pointer. On a 64-bit system 16 passes, as 16 & 15 is
    // 0, while 24 fails, as 24 & 23 is 16. The tally comes first, so a rejected call counts too.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    *result = __libc_memalign (alignment, size);
    // This function reports failure through its return value, not through errno.
    return *result != nullptr ? 0 : 12; // ENOMEM
}

ZARV_EXPORT void free (void* memory)
{
    audiothread::releaseMemory (memory);
}

// Every wait that can block: one counted forwarder per entry point.
#define ZARV_COUNTED_WAIT(kind, name, parameters, arguments)                                                 \
    ZARV_EXPORT int name parameters                                                                          \
    {                                                                                                        \
        static std::atomic<void*> real { nullptr };                                                          \
        note (audiothread::kind);                                                                            \
        return audiothread::next<int parameters> (real, #name) arguments;                                    \
    }

// Each line expands to a full function with its own cache, and the stringised name is what gets
// looked up. The cache is constant-initialised, so its static needs no guard. The tally rises on
// entry, so a lock that is free and taken at once counts just like one that blocks.
ZARV_COUNTED_WAIT (mutexWait, pthread_mutex_lock, (pthread_mutex_t * m), (m))
ZARV_COUNTED_WAIT (mutexWait, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
ZARV_COUNTED_WAIT (mutexWait, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t),
                   (m, c, t))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_clockrdlock,
                   (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t))
ZARV_COUNTED_WAIT (rwlockWait, pthread_rwlock_clockwrlock,
                   (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t))
ZARV_COUNTED_WAIT (conditionWait, pthread_cond_wait, (pthread_cond_t * v, pthread_mutex_t* m), (v, m))
ZARV_COUNTED_WAIT (conditionWait, pthread_cond_timedwait,
                   (pthread_cond_t * v, pthread_mutex_t* m, const timespec* t), (v, m, t))
ZARV_COUNTED_WAIT (conditionWait, pthread_cond_clockwait,
                   (pthread_cond_t * v, pthread_mutex_t* m, clockid_t c, const timespec* t), (v, m, c, t))
ZARV_COUNTED_WAIT (semaphoreWait, sem_wait, (sem_t * s), (s))
ZARV_COUNTED_WAIT (semaphoreWait, sem_timedwait, (sem_t * s, const timespec* t), (s, t))
ZARV_COUNTED_WAIT (semaphoreWait, sem_clockwait, (sem_t * s, clockid_t c, const timespec* t), (s, c, t))

// The C++ runtime's allocation functions, every form.
void* operator new (size_t size)
{
    return audiothread::allocateOrThrow (size);
}
void* operator new[] (size_t size)
{
    return audiothread::allocateOrThrow (size);
}
void* operator new (size_t size, std::align_val_t a)
{
    return audiothread::allocateAlignedOrThrow (size, a);
}
void* operator new[] (size_t size, std::align_val_t a)
{
    return audiothread::allocateAlignedOrThrow (size, a);
}

// Reports failure by returning null, so it can't share allocateOrThrow, but it keeps the same rule
// of turning 0 bytes into 1.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note (audiothread::allocation);
    return __libc_malloc (size == 0 ? 1 : size);
}

// Leaves the tally to the single-object form, so the call is counted once.
void* operator new[] (size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    note (audiothread::allocation);
    return __libc_memalign ((size_t) a, size == 0 ? 1 : size);
}

void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept
{
    return operator new (size, a, tag);
}

// This and the forms below ignore size and alignment: __libc_free needs just the pointer, also for
// blocks that came from __libc_memalign.
void operator delete (void* p) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete[] (void* p) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete (void* p, size_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    audiothread::releaseMemory (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    audiothread::releaseMemory (p);
}
