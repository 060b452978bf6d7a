#pragma once

#include <array>
#include <cstddef>

/** The state of a two-capacitor side chain (volts). */
struct SideChainState
{
    double timingVolts = 0.0;
    double reservoirVolts = 0.0;
    double limitEnvelope = 0.0;
};

/** pow (u, exponent) for normal positive u by a polynomial log2 and exp2; relative error below
    1e-7 over the range the shadow side chains use. */
double fastPow (double u, double exponent) noexcept;

/** Biquad coefficients, normalised so that a0 = 1. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** The two stages of the standard K-weighting filter for a sample rate. */
struct KWeighting
{
    BiquadCoefficients shelf, highPass;

    static KWeighting forSampleRate (double sampleRate) noexcept;
};

/** Holds the output loudness steady across the control's travel. Eleven shadow compressors, one
    per position 0, 10, ..., 100, run at the base rate on the same input; the K-weighted power
    they would let through against the input's gives, per position, how far the static make-up is
    off. It also carries the real side chain's state along when the control glides. */
class LoudnessHolder
{
public:
    static constexpr int numRows = 11;
    static constexpr double maxCorrectionDb = 12.0;

    /** Circuit constants shared with the engine's cell. */
    struct CellConstants
    {
        double idleLoad = 0.0;
        double asymmetry = 0.0;
    };

    void prepare (double sampleRate, CellConstants cell, double trimGain);
    void resetSignalState() noexcept;
    void updateTrim (double trimGain) noexcept;

    /** Carries a side chain's state from one position to another by the rows' differences. */
    void retarget (double oldPosition, double newPosition, SideChainState& state) const noexcept;

    /** Counts down to the next correction update; returns true when it made one. */
    bool tick (double smoothedPartLevelDb) noexcept;

    /** Restarts the countdown so that the next tick updates the corrections. */
    void restartCountdown() noexcept { countdown = 0; }

    /** One sample of the unprocessed input and its input-referred oversampled peak. */
    void analyse (const float* const* channels, int numChannels, int index,
                  double inputPeak, double limiterGain) noexcept;

    /** The correction at a position, interpolated between rows and clamped to +-12 dB. */
    double correctionDbAt (double position) const noexcept;

    double rowCorrectionDb (int row) const noexcept { return rows[(std::size_t) row].correctionDb; }
    double rowPowerRatioDb (int row) const noexcept;
    SideChainState rowState (int row) const noexcept;
    double windowSeconds() const noexcept { return window; }

private:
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

    struct BiquadState
    {
        double s0 = 0.0, s1 = 0.0;
    };

    void prepareRow (Row& row, double position, double trimGain) const;
    void stepRow (Row& row, double inputPeak, double limiterGain, double untrimmedSum, bool open,
                  double slow, double fast) const noexcept;
    void setTrim (double trimGain) noexcept;
    double kWeight (int channel, double x) noexcept;

    double period = 1.0 / 44100.0;
    double shadowAttack = 0.0;
    double shadowRelease = 0.0;
    double slowCoefficientFinal = 0.0;
    double fastCoefficientFinal = 0.0;
    double loudnessCoefficient = 0.0;
    double gateLevel = 1e-6;
    CellConstants cellConstants;
    KWeighting kWeighting;
    std::array<std::array<BiquadState, 2>, 2> kState {}; // [channel][stage]
    double loudness = 0.0;
    double inputPower1 = 0.0, inputPower2 = 0.0;
    double window = 0.4;
    int countdown = 0;
    // The rows' output powers are kept as if untrimmed, so that a change of trim, which the
    // output gain compensates at once, does not wait for the slow averages to forget the old one.
    double inverseTrimPower = 1.0;
    double trimDb = 0.0;
    std::array<Row, numRows> rows {};
};
