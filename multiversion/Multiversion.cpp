#include "Multiversion.h"

#include <atomic>

namespace multiversion
{
namespace
{
Version widestThatRuns() noexcept
{
#if ZARV_HAS_VERSIONS
    __builtin_cpu_init(); // this may run before the library's own constructors
    if (__builtin_cpu_supports ("x86-64-v4"))
        return Version::x86_64_v4;
    if (__builtin_cpu_supports ("x86-64-v3"))
        return Version::x86_64_v3;
#endif
    return Version::baseline;
}

// Found once at load, so that the audio thread only reads it. Before that it reads as the
// baseline, which every processor runs.
const Version widest = widestThatRuns();

// A pinned version's number, or -1 for none.
std::atomic<int> pinned { -1 };
} // namespace

bool runs (Version version) noexcept
{
    return version <= widest;
}

Version current() noexcept
{
    const auto p = pinned.load (std::memory_order_relaxed);
    return p < 0 ? widest : static_cast<Version> (p);
}

bool pin (std::optional<Version> version) noexcept
{
    if (version.has_value() && ! runs (*version))
        return false;

    pinned.store (version.has_value() ? static_cast<int> (*version) : -1, std::memory_order_relaxed);
    return true;
}
} // namespace multiversion
