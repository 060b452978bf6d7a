#pragma once

#include <string>

/** Something timed by the peer benchmark: a stereo processor fed one block at a time. */
class BenchSubject
{
public:
    virtual ~BenchSubject() = default;

    /** Reads two input channels and writes two output channels of numSamples each. */
    virtual void process (const float* const* inputs, float* const* outputs, int numSamples) = 0;

    /** The largest gain reduction, in dB, reported since the subject was made. */
    virtual double largestReductionDb() const = 0;

    /** Where the reduction figure comes from, for the table. */
    virtual std::string reductionSource() const = 0;
};
