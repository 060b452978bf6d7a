#pragma once

#include "BenchSubject.h"
#include "FeedbackLoop.h"
#include "Oversampler4x.h"

/** The engine's serial chain alone, the floor under the engine's cost: the input driven,
    up-sampled, four sub-samples through the engine's own FeedbackLoop and down-sampled again, at
    one position with the trim at 0 dB; no level learning, no loudness rows, no DC blocker. */
class ChainSubject : public BenchSubject
{
public:
    ChainSubject (double sampleRate, double position);

    void process (const float* const* inputs, float* const* outputs, int numSamples) override;
    double largestReductionDb() const override { return largestReduction; }
    std::string reductionSource() const override { return "its load"; }

private:
    FeedbackLoop loop;
    StereoOversampler4x oversampler;
    double driveGain = 1.0;
    double outputGain = 1.0;
    double largestReduction = 0.0;
};
