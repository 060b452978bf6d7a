/*
 * Copies each block to the output buffers, has the engine process it there and keeps the largest
 * block reduction it reports.
 */
#include "EngineSubject.h"

#include <algorithm>

EngineSubject::EngineSubject (double sampleRate, double controlPosition) : position (controlPosition)
{
    engine.prepare (sampleRate, 2);
}

void EngineSubject::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    // The engine works in place.
    for (int channel = 0; channel < 2; ++channel)
        std::copy (inputs[channel], inputs[channel] + numSamples, outputs[channel]);

    engine.setControlTarget (position);
    engine.process (outputs, 2, numSamples);
    // Never reset, so the figure spans every pass run on this subject.
    largestReduction = std::max (largestReduction, (double) engine.blockReductionDb());
}
