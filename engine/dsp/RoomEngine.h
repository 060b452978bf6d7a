#pragma once

#include "ControlMapping.h"
#include "DefaultSampleRate.h"
#include "FeedbackLoop.h"
#include "LoudnessHolder.h"
#include "Oversampler4x.h"
#include "PartLevelLearner.h"

#include <array>
#include <cstddef>
#include <vector>

/** The whole signal path: a feedback compressor modelled as a small circuit. The input is trimmed
    and driven into a variable-gain cell at four times the sample rate; the cell's output is
    rectified into a diode-charged two-capacitor timing network plus a fast limiter, whose voltage
    sets the cell's gain for the next sub-sample. Resistances are in ohms, capacitances in farads,
    side-chain quantities in the circuit's volts. Audio thread only; allocates only in prepare. */
class RoomEngine
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int pathDelaySamples = 6; // the oversampler's group delay, rounded: the latency
    static constexpr int bypassRingLength = pathDelaySamples + 1; // delays by the latency

    /** The rates the engine runs at, in Hz. The loudness weighting's high shelf needs a rate
        above twice its 1682 Hz, and below that the loudness holder's filters blow up; 4 kHz is the
        round rate above it. 768 kHz is the highest rate that interfaces and hosts offer and the
        highest tested. Prepared for a rate outside these (a non-positive one counts as 44.1 kHz),
        the engine does not process: it passes its input through, delayed by its latency as its
        bypass is. */
    static constexpr double lowestSampleRate = 4000.0;
    static constexpr double highestSampleRate = 768000.0;
    static bool runsAt (double sampleRate) noexcept;

    void prepare (double sampleRate, int channels);
    void reset();

    /** Takes the parameter's raw value once per block; glides to it over 50 ms. */
    void setControlTarget (double value);

    /** Processes in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    void applyControlPoint (const ControlPoint& point) noexcept;
    void setInputTrim (double trimDb) noexcept;

    /** Puts a saved part level in place (ignored when not finite or seconds not above 0). */
    void restorePartLevel (double levelDb, double seconds) noexcept;

    /** Stores the input of a processed block into the bypass ring so that a bypass that follows
        continues the delayed signal. */
    void feedBypassRing (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Delays up to two channels in place by the ring's length minus one. */
    void passThroughDelayed (float* const* channels, int numChannels, int numSamples) noexcept;

    float blockReductionDb() const noexcept { return lastBlockReductionDb; }
    double partLevelDb() const noexcept { return learner.partLevelDb(); }
    double smoothedPartLevelDb() const noexcept { return learner.smoothedPartLevelDb(); }
    double partSeconds() const noexcept { return learner.partSeconds(); }
    double position() const noexcept { return currentPosition; }
    double trimDb() const noexcept { return inputTrimDb; }
    double outputGainDb() const noexcept { return currentOutputGainDb; }
    double sampleRate() const noexcept { return rate; }
    /** False when prepared for a rate it does not run at: process then only delays. */
    bool processes() const noexcept { return runsAtPreparedRate; }
    int numChannels() const noexcept { return preparedChannels; }
    SideChainState sideChainState() const noexcept { return loop.state(); }
    const LoudnessHolder& loudnessHolder() const noexcept { return holder; }

private:
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;
    void recomputeOutputGain() noexcept;

    // Rates and fixed constants.
    double rate = defaultSampleRate; // the prepared rate, or the nearest it runs at
    bool runsAtPreparedRate = true;
    int preparedChannels = 2;
    double dcPole = 0.0;
    int glideLength = 1;
    double maxCorrectionStepDb = PartLevelLearner::fastestLevelDbPerSecond / defaultSampleRate; // per sample

    // Circuit values beyond the loop's.
    double driveFromControl = 1.0;
    double inputTrimDb = 0.0;
    double trimGain = 1.0;
    double driveGain = 1.0;
    double outputGain = 1.0;
    double currentOutputGainDb = 0.0;
    double appliedCorrectionDb = 0.0; // the loudness correction in the output gain, ramping to the holder's
    bool correctionRamping = false;

    // The output gain's parts that move only with the position or the holder's updates, kept
    // while the learned level alone moves them on every sample.
    struct HeldCorrection
    {
        double position = -1.0;
        unsigned updates = 0;
        double dB = 0.0;
    };
    HeldCorrection heldCorrection;
    MakeupColumn makeupColumn;

    FeedbackLoop loop;

    // Both channels side by side in SIMD lanes; a mono signal leaves the second lane silent.
    StereoOversampler4x oversampler;
    StereoSample dcPreviousInput {};
    StereoSample dcPreviousOutput {};

    // Control glide.
    double currentPosition = defaultPosition;
    double target = defaultPosition;
    double step = 0.0;
    int remaining = 0;
    bool initialised = false;
    bool gainDirty = false;

    float lastBlockReductionDb = 0.0f;

    // The output gain compensates the trim and drive applied at the input, so each change of it
    // reaches the output as late as the input it belongs to does: the ring holds the gains of
    // the samples still in flight in the oversampler.
    std::array<double, 8> outputGainRing {};
    unsigned outputGainIndex = 0;
    bool pathEmpty = true; // nothing in flight since the reset: the ring takes the gain now in use

    std::vector<float> bypassRing; // [channel * bypassRingLength + slot]
    int bypassWritePosition = 0;

    PartLevelLearner learner;
    LoudnessHolder holder;
};
