/*
 * Eases a value exponentially and detects a moved block counter; callers keep the state between
 * calls.
 */
#include "ZarvFrameSteps.h"

#include <cmath>

float approach (float current, float target, float dt, float tau)
{
    auto result = current + (target - current) * (1.0f - std::exp (-dt / tau));
    return std::abs (target - result) < 0.001f ? target : result;
}

bool takeNewBlocks (const std::atomic<std::int32_t>& blockCounter, std::int32_t& lastSeenBlock)
{
    const auto counter = blockCounter.load();
    // Compared for inequality, so a counter that wraps still counts as changed.
    const auto changed = counter != lastSeenBlock;
    lastSeenBlock = counter;
    return changed;
}
