/*
 * Runs stereo samples through a drive gain, up-sampling, the feedback loop, down-sampling and an
 * output gain, all set once from the position in the constructor. The two channels travel together
 * as one pair of lanes. process also tracks the largest load the loop reaches and turns it into
 * the deepest reduction so far.
 */
#include "ChainSubject.h"

#include "ControlMapping.h"
#include "Multiversion.h"

#include <algorithm>
#include <cmath>

ChainSubject::ChainSubject (double sampleRate, double position)
{
    const auto point = controlPointFor (position, referenceLevelDb);
    // The loop steps once per sub-sample, so at 48000 Hz its time step is 1/192000 s.
    loop.prepare (1.0 / (4.0 * sampleRate));
    loop.setComponents (point.gainResistance, point.chargeResistance, point.dischargeResistance);
    driveGain = std::pow (10.0, point.driveDb / 20.0);
    outputGain = std::pow (10.0, point.outputDb / 20.0);
}

void ChainSubject::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    // Built into each version as the engine's loop is, so that the floor is the same code's.
    auto largestLoad = loop.cellLawInUse().idleLoad;
    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            for (int s = 0; s < numSamples; ++s)
            {
                auto u = oversampler.upsample (lanes::pair ((double) inputs[0][s], (double) inputs[1][s]) *
                                               driveGain);
                for (auto& sub : u)
                    sub = loop.step (sub, true);
                largestLoad = std::max (largestLoad, loop.load());
                const StereoSample out = oversampler.downsample (u[0], u[1], u[2], u[3]) * outputGain;
                outputs[0][s] = (float) lanes::first (out);
                outputs[1][s] = (float) lanes::second (out);
            }
        });
    // Taken once per block to keep the logarithm out of the sample loop.
    const auto restGain = loop.cellLawInUse().restGain();
    largestReduction = std::max (largestReduction, 20.0 * std::log10 ((1.0 + largestLoad) / restGain));
}
