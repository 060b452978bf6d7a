#pragma once

#include <vector>

/** The drum material every subject is fed: the project's generated drums, with a differently
    seeded noise on each side so that the channels are not identical. */
struct StereoMaterial
{
    StereoMaterial (double sampleRate, double seconds);

    int numSamples() const noexcept { return (int) left.size(); }

    double sampleRate;
    std::vector<float> left, right;
};
