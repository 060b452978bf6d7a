#pragma once

#include "BenchSubject.h"
#include "RoomEngine.h"

/** Our engine called directly, as the processor calls it: the position handed over every block. */
class EngineSubject : public BenchSubject
{
public:
    EngineSubject (double sampleRate, double position);

    void process (const float* const* inputs, float* const* outputs, int numSamples) override;
    double largestReductionDb() const override { return largestReduction; }
    std::string reductionSource() const override { return "engine"; }

private:
    RoomEngine engine;
    double position;
    double largestReduction = 0.0;
};
