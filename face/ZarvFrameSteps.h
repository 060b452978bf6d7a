#pragma once

#include <atomic>
#include <cstdint>

/** The face's smoothing step: current moves towards target with time constant tau, and snaps
    to it within 0.001. */
float approach (float current, float target, float dt, float tau);

/** True when the audio thread has run a block since the count last seen, which then becomes the
    count now. */
bool takeNewBlocks (const std::atomic<std::int32_t>& blockCounter, std::int32_t& lastSeenBlock);
