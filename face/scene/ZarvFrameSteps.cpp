/*
 * Eases a value exponentially, so its pace does not depend on the frame rate.
 */
#include "ZarvFrameSteps.h"

#include <cmath>

float approach (float current, float target, float dt, float tau)
{
    auto result = current + (target - current) * (1.0f - std::exp (-dt / tau));
    return std::abs (target - result) < 0.001f ? target : result;
}
