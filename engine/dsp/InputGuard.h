#pragma once

#include <algorithm>
#include <cmath>

/** What the engine and the band analyser take in place of an input sample: a non-finite sample
    counts as silence, and a finite one is limited to +24 dBFS, far above anything a drum part
    carries, so that no garbage sample can leave a recursive state poisoned or swamped for long.
    The engine's output is held to the same ceiling: the circuit's own overshoot stays far below
    it, but a hostile input at the ceiling, driven and made up, would come out well above it. */
namespace inputguard
{
constexpr float maxMagnitude = 16.0f;

inline float guarded (float x) noexcept
{
    // std::clamp rather than fmin and fmax, which are library calls: x is finite here.
    return std::isfinite (x) ? std::clamp (x, -maxMagnitude, maxMagnitude) : 0.0f;
}

/** An output sample within the ceiling; every output sample is finite, as the input is. */
inline float boundedOutput (double y) noexcept
{
    return (float) std::clamp (y, -(double) maxMagnitude, (double) maxMagnitude);
}
} // namespace inputguard
