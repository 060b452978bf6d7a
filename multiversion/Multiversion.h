#pragma once

#include <optional>

/** Hot loops (the signal path's, the face's compositing) are compiled for baseline x86-64 and for
    x86-64-v3 and v4, and take the widest version that the processor runs. Their code compiles
    without fused multiply-adds and with exact IEEE semantics, so every version computes the same
    bits. Only GCC's x86-64 builds outside the sanitizers have more than the baseline: the sanitizer
    builds check the one version that every processor runs. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) &&    \
    ! defined(__SANITIZE_ADDRESS__)
#define ZARV_HAS_VERSIONS 1
#else
#define ZARV_HAS_VERSIONS 0
#endif

/** Marks the lambda handed to multiversion::run, so that its whole body is compiled into each
    version. */
#define ZARV_INLINE_WORK __attribute__ ((always_inline))

namespace multiversion
{
enum class Version
{
    baseline,
    x86_64_v3,
    x86_64_v4
};

/** Whether this build, on this processor, has the version. */
bool runs (Version version) noexcept;

/** The version that the hot loops take: the widest that runs, unless one is pinned. */
Version current() noexcept;

/** For tests, which compare the versions: makes the hot loops take the version (none: the widest
    again). False, with nothing changed, for a version that does not run here. */
bool pin (std::optional<Version> version) noexcept;

#if ZARV_HAS_VERSIONS
template <typename Work> __attribute__ ((target ("arch=x86-64-v3"))) void runAsV3 (Work& work) noexcept
{
    work();
}

template <typename Work> __attribute__ ((target ("arch=x86-64-v4"))) void runAsV4 (Work& work) noexcept
{
    work();
}
#endif

/** Runs the work (a lambda marked ZARV_INLINE_WORK) compiled for the current version. */
template <typename Work> inline void run (Work&& work) noexcept
{
#if ZARV_HAS_VERSIONS
    switch (current())
    {
    case Version::x86_64_v4:
        runAsV4 (work);
        return;
    case Version::x86_64_v3:
        runAsV3 (work);
        return;
    case Version::baseline:
        break;
    }
#endif
    work();
}
} // namespace multiversion
