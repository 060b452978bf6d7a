#pragma once

#include <vector>

/** Generated test material: repeatable, drum-like and cheap. */
namespace drumsignals
{
/** A stereo-identical pattern of kicks, snares and hats at the given rate, peak about 0.5. */
std::vector<float> pattern (double sampleRate, double seconds, unsigned seed = 1);

/** A sine of the given frequency and linear amplitude. */
std::vector<float> sine (double sampleRate, double seconds, double frequency, double amplitude);

/** A single decaying low thump (a kick) starting at sample 0, peak about amplitude. */
std::vector<float> kick (double sampleRate, double seconds, double amplitude);
} // namespace drumsignals
