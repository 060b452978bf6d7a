#pragma once

#include "CircuitParts.h"
#include "FastPower.h"
#include "KWeighting.h"
#include "StereoLanes.h"

#include <array>
#include <cstddef>

/** Holds the output loudness steady across the control's travel. Eleven shadow compressors, one
    per position 0, 10, ..., 100, run at the base rate on the same input; the K-weighted power
    they would let through against the input's gives, per position, how far the static make-up is
    off. It also carries the real side chain's state along when the control glides. */
class LoudnessHolder
{
public:
    static constexpr int numRows = 11;
    static constexpr double maxCorrectionDb = 12.0;
    static constexpr double finalWindowSeconds = 8.0; // the longest averaging window

    void prepare (double sampleRate, double trimGain);
    void resetSignalState() noexcept;
    void updateTrim (double trimGain) noexcept;

    /** Carries a side chain's state from one position to another by the rows' differences. */
    void retarget (double oldPosition, double newPosition, SideChainState& state) const noexcept;

    /** Counts down to the next correction update; returns true when it made one. */
    bool tick (double smoothedPartLevelDb) noexcept;

    /** Restarts the countdown so that the next tick updates the corrections. */
    void restartCountdown() noexcept { countdown = 0; }

    /** One sample of the unprocessed input and its input-referred oversampled peak. */
    void analyse (const float* const* channels, int numChannels, int index, double inputPeak,
                  double limiterGain) noexcept;

    /** The same analysis in three parts, for the engine to spread between the sub-samples of
        its serial chain: the rows have a serial path of their own (side chain, gain law, cell),
        and in three slices it runs beside the chain's instead of after it. First the
        K-weighting and the rows' side chains, then their gain laws, last their cells and the
        powers. */
    void analyseSideChains (const float* const* channels, int numChannels, int index, double inputPeak,
                            double limiterGain) noexcept;
    void analyseGainLaws() noexcept;
    void analyseCells() noexcept;

    /** The correction at a position, interpolated between rows and clamped to +-12 dB. */
    double correctionDbAt (double position) const noexcept;

    /** Counts the updates of the corrections, so that a caller can keep what it derived from them. */
    unsigned correctionsUpdates() const noexcept { return updates; }

    double rowCorrectionDb (int row) const noexcept { return rows.correctionDb[(std::size_t) row]; }
    double rowPowerRatioDb (int row) const noexcept;
    SideChainState rowState (int row) const noexcept;
    double windowSeconds() const noexcept { return window; }

private:
    // The rows side by side, one array per field, padded to whole SIMD vectors so that one
    // branch-free loop steps them all; the padding lanes run a copy of the last row, unread.
    static constexpr std::size_t numLanes = 12;
    using Lanes = std::array<double, numLanes>;

    struct Rows
    {
        Lanes sidechainGain, threshold1, threshold2;
        Lanes driveGain, outputScale, driveFromControl;
        Lanes knee1, knee2;
        Lanes cc11, cr11, cc12, cr12, cc21, cr21, cc22, cr22;
        Lanes cs1, cs2;
        Lanes timingVolts, reservoirVolts, limitEnvelope;
        Lanes peak;
        Lanes outputPower1, outputPower2;
        Lanes correctionDb;
    };

    void prepareRow (std::size_t lane, double position, double trimGain);
    double kWeightedPower (const float* const* channels, int numChannels, int index) noexcept;

    // The sample under analysis, from its first part to its last.
    struct Pending
    {
        double inputPeak = 0.0, limiterGain = 1.0, sum = 0.0, slow = 0.0, fast = 0.0;
        bool open = false, settling = false;
    };
    Pending pending;
    Lanes controlVolts {}, loads {}; // per row, handed from one part to the next
    void setTrim (double trimGain) noexcept;

    double period = 1.0 / 44100.0;
    double shadowAttack = 0.0;
    double shadowRelease = 0.0;
    double slowCoefficientFinal = 0.0;
    double fastCoefficientFinal = 0.0;
    double loudnessCoefficient = 0.0;
    double gateLevel = 1e-6;
    circuit::Cell cell = circuit::Cell::standard();
    KWeighting kWeighting;
    std::array<StereoSample, 4> kState {}; // both channels: shelf s0, s1, high-pass s0, s1
    double loudness = 0.0;
    double inputPower1 = 0.0, inputPower2 = 0.0;
    double window = 0.4;
    int countdown = 0;
    unsigned updates = 0;
    // The rows' output powers are kept as if untrimmed, so that a change of trim, which the
    // output gain compensates at once, does not wait for the slow averages to forget the old one.
    double inverseTrimPower = 1.0;
    double currentTrimGain = 1.0;
    Rows rows = initialRows();

    static Rows initialRows() noexcept;
};

// In the header, so that the engine builds them into each version of its loop: the trim follows
// the learned level, at times on every sample.
inline void LoudnessHolder::setTrim (double trimGain) noexcept
{
    inverseTrimPower = 1.0 / (trimGain * trimGain);
    currentTrimGain = trimGain; // its decibels only when asked, not on every trim step
}

inline void LoudnessHolder::updateTrim (double trimGain) noexcept
{
    for (std::size_t r = 0; r < numLanes; ++r)
    {
        rows.driveGain[r] = rows.driveFromControl[r] * trimGain;
        rows.outputScale[r] = cell.restGain() * rows.driveGain[r];
    }
    setTrim (trimGain);
}

// In the header, so that they are built into each version of the engine's loop.
[[gnu::always_inline]] inline double LoudnessHolder::kWeightedPower (const float* const* channels,
                                                                     int numChannels, int index) noexcept
{
    // Both channels through both stages at once; a missing second channel runs on silence.
    const auto stage = [] (const BiquadCoefficients& k, StereoSample& s0, StereoSample& s1, StereoSample in)
    {
        const StereoSample y = k.b0 * in + s0;
        s0 = circuit::flushed (k.b1 * in - k.a1 * y + s1);
        s1 = circuit::flushed (k.b2 * in - k.a2 * y);
        return y;
    };

    const auto x = lanes::finiteOrZero (
        lanes::pair ((double) channels[0][index], numChannels >= 2 ? (double) channels[1][index] : 0.0));
    const auto shelved = stage (kWeighting.shelf, kState[0], kState[1], x);
    const StereoSample y = stage (kWeighting.highPass, kState[2], kState[3], shelved);
    const StereoSample squares = y * y;
    return numChannels >= 2 ? lanes::first (squares) + lanes::second (squares) : lanes::first (squares);
}

// Every lane computes both sides of each choice and keeps one, which gives the same bits as
// branching would, and lets the row loops vectorise.
[[gnu::always_inline]] inline void LoudnessHolder::analyseSideChains (const float* const* channels,
                                                                      int numChannels, int index,
                                                                      double inputPeak,
                                                                      double limiterGain) noexcept
{
    pending.inputPeak = std::isfinite (inputPeak) ? inputPeak : 0.0;
    pending.limiterGain = limiterGain;
    pending.sum = kWeightedPower (channels, numChannels, index);

    loudness += (pending.sum / numChannels - loudness) * loudnessCoefficient;
    pending.open = loudness > gateLevel;

    pending.settling = window < finalWindowSeconds;
    pending.slow = pending.settling ? period / window : slowCoefficientFinal;
    pending.fast = pending.settling ? period / (0.3125 * window) : fastCoefficientFinal;

    for (std::size_t r = 0; r < numLanes; ++r)
    {
        const auto x = circuit::detectorVoltsPerUnit * rows.peak[r];

        const auto drive =
            std::min (circuit::maxSideChainVolts,
                      circuit::knee (x - rows.threshold1[r], rows.knee1[r]) * rows.sidechainGain[r]);
        const auto vt = rows.timingVolts[r];
        const auto vr = rows.reservoirVolts[r];
        const auto charging = drive > vt;
        const auto chargedVt = rows.cc11[r] * vt + rows.cc12[r] * vr + rows.cs1[r] * drive;
        const auto chargedVr = rows.cc21[r] * vt + rows.cc22[r] * vr + rows.cs2[r] * drive;
        const auto releasedVt = rows.cr11[r] * vt + rows.cr12[r] * vr;
        const auto releasedVr = rows.cr21[r] * vt + rows.cr22[r] * vr;
        const auto newVt = circuit::flushed (charging ? chargedVt : releasedVt);
        rows.timingVolts[r] = newVt;
        rows.reservoirVolts[r] = circuit::flushed (charging ? chargedVr : releasedVr);

        const auto target = std::min (circuit::maxSideChainVolts,
                                      circuit::knee (x - rows.threshold2[r], rows.knee2[r]) * limiterGain);
        const auto envelope = rows.limitEnvelope[r];
        const auto rising = envelope + (target - envelope) * shadowAttack;
        const auto falling = circuit::flushed (envelope * shadowRelease);
        rows.limitEnvelope[r] = target > envelope ? rising : falling;

        controlVolts[r] = newVt + rows.limitEnvelope[r];
    }
}

[[gnu::always_inline]] inline void LoudnessHolder::analyseGainLaws() noexcept
{
    const auto power = [] (double c)
    { return fastPow (c / circuit::gainLawScale, circuit::gainLawExponent); };
    for (std::size_t r = 0; r < numLanes; ++r)
        loads[r] = cell.load (controlVolts[r], power);
}

[[gnu::always_inline]] inline void LoudnessHolder::analyseCells() noexcept
{
    const auto squareRoot = [] (double v) { return std::sqrt (v); };
    const auto inputPeak = pending.inputPeak;
    const auto untrimmedSum = pending.sum * inverseTrimPower;
    const auto open = pending.open;

    for (std::size_t r = 0; r < numLanes; ++r)
    {
        // The engine's cell evaluated at the peak, as a gain.
        const auto D = loads[r];
        const auto A = inputPeak * rows.driveGain[r];
        const auto V = cell.lineOffset (D);
        const auto W = cell.bend (D, V);
        const auto linear = (1.0 - V / A) * rows.outputScale[r];
        const auto root = 2.0 * rows.outputScale[r] / cell.rootDenominator (A, D, squareRoot);
        const auto G = A > W ? linear : root;
        rows.peak[r] = G * inputPeak;

        const auto power1 =
            rows.outputPower1[r] + (G * G * untrimmedSum - rows.outputPower1[r]) * pending.slow;
        const auto power2 = rows.outputPower2[r] + (power1 - rows.outputPower2[r]) * pending.fast;
        rows.outputPower1[r] = open ? power1 : rows.outputPower1[r];
        rows.outputPower2[r] = open ? power2 : rows.outputPower2[r];
    }

    if (open)
    {
        inputPower1 += (pending.sum - inputPower1) * pending.slow;
        inputPower2 += (inputPower1 - inputPower2) * pending.fast;
        if (pending.settling)
            window = std::min (window + 0.5 * period, finalWindowSeconds);
    }
}
