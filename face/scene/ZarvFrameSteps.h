#pragma once

/** The face's smoothing step: current moves towards target with time constant tau, and snaps
    to it within 0.001. */
float approach (float current, float target, float dt, float tau);
