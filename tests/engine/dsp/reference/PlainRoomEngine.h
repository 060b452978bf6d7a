/*
 * Declares a room processor that keeps one set of gains, thresholds and side chain state for the
 * audio path, and beside it eleven rows with coefficients and side chain state of their own. A
 * control value enters through setControlTarget, audio through the buffers given to process, and
 * the reduction figure of a block is read back afterwards. Nearly all state is held by value in
 * fixed arrays, so the engine's size does not depend on the sample rate or channel count.
 */
#pragma once

#include "ControlMapping.h"
#include "LoudnessHolder.h"
#include "Oversampler4x.h"
#include "PartLevelLearner.h"

#include <array>

/** The engine written the plain way, one sample, one channel and one shadow row at a time with
    the library's power function in the gain law: the reference the fast engine is held to.
    Slow on purpose; it has no bypass ring and no state hand-over. */
class PlainRoomEngine
{
public:
    void prepare (double sampleRate, int channels);
    void setControlTarget (double value);
    void process (float* const* channels, int numChannels, int numSamples);

    float blockReductionDb() const { return lastBlockReductionDb; }

private:
    // One shadow position. It repeats the coefficient names of the main path because a row has to
    // carry its own values: writing to a row leaves the audio path's gains and side chain state as
    // they are.
    struct Row
    {
        double sidechainGain = 1.0, threshold1 = 1.0, threshold2 = 1.0;
        double driveGain = 1.0, outputScale = 1.0, driveFromControl = 1.0;
        double knee1 = 1.0, knee2 = 1.0;
        double cc11 = 0.0, cr11 = 0.0, cc12 = 0.0, cr12 = 0.0;
        double cc21 = 0.0, cr21 = 0.0, cc22 = 0.0, cr22 = 0.0;
        double cs1 = 0.0, cs2 = 0.0;
        SideChainState state;
        double peak = 0.0;
        double outputPower1 = 0.0, outputPower2 = 0.0;
        double correctionDb = 0.0;
    };

    void reset();
    void applyControlPoint (const ControlPoint& point);
    void setInputTrim (double trimDb);
    void recomputeOutputGain();
    double sidechain (double e);
    double cell (double x, double D) const;

    void prepareRow (Row& row, double position);
    void updateRowTrims();
    void retarget (double oldPosition, double newPosition);
    bool tick();
    double correctionDbAt (double position) const;
    void analyse (const float* const* channels, int numChannels, int index, double inputPeak);
    void stepRow (Row& row, double inputPeak, double sum, bool open, double slow, double fast);

    double rate = 44100.0, subPeriod = 0.0;
    int preparedChannels = 2;
    double idleLoad = 0.0, asymmetry = 0.0;
    double limiterAttack = 0.0, limiterRelease = 0.0, dcPole = 0.0;
    int glideLength = 1;

    double sidechainGain = 1.0, threshold1 = 1.0, threshold2 = 1.0;
    double chargeConductance = 0.001, dischargeResistance = 27000.0, limiterGain = 1.0;
    double driveFromControl = 1.0, trimDb = 0.0, trimGain = 1.0, driveGain = 1.0;
    double outputGain = 1.0, outputGainDb = 0.0;
    double appliedCorrectionDb = 0.0, maxCorrectionStepDb = 0.0;
    bool correctionRamping = false;
    std::array<double, 8> outputGainRing {};
    unsigned outputGainIndex = 0;
    bool pathEmpty = true;

    SideChainState sideChain;
    // The per-channel arrays here and below hold two entries, so a channel index must stay below
    // 2.
    std::array<double, 2> detector {};
    std::array<Oversampler4x, 2> oversamplers;
    std::array<double, 2> dcPreviousInput {}, dcPreviousOutput {};

    // Position and target start equal with nothing remaining, so a new engine has no glide
    // pending. A change to the starting value has to be made in both.
    double position = 35.0, target = 35.0, step = 0.0;
    int remaining = 0;
    bool initialised = false, gainDirty = false;
    float lastBlockReductionDb = 0.0f;

    PartLevelLearner learner;

    // The default is the reciprocal of the default rate above; the two describe the same clock and
    // must agree.
    double period = 1.0 / 44100.0, shadowAttack = 0.0, shadowRelease = 0.0;
    double slowCoefficientFinal = 0.0, fastCoefficientFinal = 0.0, loudnessCoefficient = 0.0;
    KWeighting kWeighting;
    std::array<std::array<double, 4>, 2> kState {}; // [channel][shelf s0, s1, high-pass s0, s1]
    double loudness = 0.0, inputPower1 = 0.0, inputPower2 = 0.0, window = 0.4;
    double inverseTrimPower = 1.0;
    int countdown = 0;
    std::array<Row, 11> rows {};
};
