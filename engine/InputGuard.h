#pragma once

#include <cmath>

/** What the engine and the band analyser take in place of an input sample: a non-finite sample
    counts as silence, and a finite one is limited to +24 dBFS, far above anything a drum part
    carries, so that no garbage sample can leave a recursive state poisoned or swamped for long. */
namespace inputguard
{
constexpr float maxMagnitude = 16.0f;

inline float guarded (float x) noexcept
{
    return std::isfinite (x) ? std::fmin (std::fmax (x, -maxMagnitude), maxMagnitude) : 0.0f;
}
} // namespace inputguard
