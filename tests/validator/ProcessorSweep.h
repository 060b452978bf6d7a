#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** A validator's sweep over a plug-in: every block size, random sizes (beyond the prepared
    maximum where the target allows it), the control jumping and gliding, bypass toggled and a
    second prepare without a release, with every output sample checked. Standard C++ only, so
    the processor and the hosted plug-ins are driven by the same code. */
namespace validator
{
/** What the sweep drives: a processor, or a plug-in through a host. */
class SweepTarget
{
public:
    virtual ~SweepTarget() = default;
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void setControl (float position) = 0;
    virtual void process (float* const* channels, int numChannels, int numSamples, bool bypassed) = 0;
};

enum class Signal
{
    noise,
    silence,
    drums,
    fullScaleSquare
};

std::string nameOf (Signal signal);

struct SweepCase
{
    double sampleRate = 48000.0;
    Signal signal = Signal::drums;
    int numChannels = 2;
};

struct SweepPlan
{
    int preparedBlockSize = 512;
    int fixedSizePasses = 2;        // passes through the list of block sizes
    int randomBlocksPerPhase = 40;  // per phase: jumps, bypass toggles, after the second prepare
    bool beyondPreparedSize = true; // random sizes up to three times the prepared maximum
};

/** The block sizes every sweep runs, in order. */
const std::vector<int>& fixedBlockSizes();

struct SweepFigures
{
    std::int64_t blocks = 0;
    std::int64_t samplesChecked = 0;
    std::int64_t nonFinite = 0;
    std::int64_t subnormal = 0;
    float largestMagnitude = 0.0f;
    float largestInput = 0.0f;

    void add (const SweepFigures& other);
};

/** No sample may be larger. The largest measured over the whole sweep of full-scale input is
    3.77 (+11.5 dBFS, at 384 kHz, the control jumping end to end every block); the bound (+18 dBFS)
    leaves room for that without letting a runaway pass. */
constexpr float outputBound = 8.0f;

SweepFigures runSweep (SweepTarget& target, const SweepCase& sweepCase, const SweepPlan& plan);
} // namespace validator
