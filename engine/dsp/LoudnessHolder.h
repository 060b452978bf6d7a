#pragma once

#include "CircuitParts.h"
#include "DefaultSampleRate.h"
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

    /** What one sample's analysis takes. */
    struct Input
    {
        const float* const* channels;
        int numChannels, index;
        double inputPeak, limiterGain;
    };

    /** The same analysis in parts, for the engine to spread between the steps of its serial chain:
        the rows have a long serial path of their own (side chain, gain law, cell), and cut short
        enough, each part runs beside the chain's steps instead of holding them up. Parts 0 to
        analysisParts - 1, in order, each once per sample. */
    static constexpr int analysisParts = 6;
    template <int part> void analysePart (const Input& input) noexcept;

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
    // branch-free loop steps them all; the padding lanes run a copy of the last row, unread. Each
    // array starts a cache line, so that no vector load or store of it is split across two.
    static constexpr std::size_t numLanes = 12;
    struct alignas (64) Lanes : std::array<double, numLanes>
    {
    };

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
    // Per row, handed from one part to the next.
    struct Handed
    {
        Lanes drive, limitTarget, controlVolts, log2Volts, load, linearGain, squareRoot, bend;
    };
    Handed handed {};
    void setTrim (double trimGain) noexcept;

    double period = 1.0 / defaultSampleRate;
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
template <int part>
[[gnu::always_inline]] inline void LoudnessHolder::analysePart (const Input& input) noexcept
{
    static_assert (part >= 0 && part < analysisParts);
    auto& h = handed;

    if constexpr (part == 0)
    {
        // The input's loudness and the rows' knees.
        pending.inputPeak = std::isfinite (input.inputPeak) ? input.inputPeak : 0.0;
        pending.limiterGain = input.limiterGain;
        pending.sum = kWeightedPower (input.channels, input.numChannels, input.index);

        loudness += (pending.sum / input.numChannels - loudness) * loudnessCoefficient;
        pending.open = loudness > gateLevel;

        pending.settling = window < finalWindowSeconds;
        pending.slow = pending.settling ? period / window : slowCoefficientFinal;
        pending.fast = pending.settling ? period / (0.3125 * window) : fastCoefficientFinal;

        const auto limiterGain = pending.limiterGain;
        for (std::size_t r = 0; r < numLanes; ++r)
        {
            const auto x = circuit::detectorVoltsPerUnit * rows.peak[r];
            h.drive[r] =
                std::min (circuit::maxSideChainVolts,
                          circuit::knee (x - rows.threshold1[r], rows.knee1[r]) * rows.sidechainGain[r]);
            h.limitTarget[r] = std::min (circuit::maxSideChainVolts,
                                         circuit::knee (x - rows.threshold2[r], rows.knee2[r]) * limiterGain);
        }
    }
    else if constexpr (part == 1)
    {
        // The timing networks and the limiters.
        for (std::size_t r = 0; r < numLanes; ++r)
        {
            const auto drive = h.drive[r];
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

            const auto target = h.limitTarget[r];
            const auto envelope = rows.limitEnvelope[r];
            const auto rising = envelope + (target - envelope) * shadowAttack;
            const auto falling = circuit::flushed (envelope * shadowRelease);
            rows.limitEnvelope[r] = target > envelope ? rising : falling;

            h.controlVolts[r] = newVt + rows.limitEnvelope[r];
        }
    }
    else if constexpr (part == 2)
    {
        // The gain laws' power in its two halves.
        for (std::size_t r = 0; r < numLanes; ++r)
            h.log2Volts[r] = fastLog2 (h.controlVolts[r] / circuit::gainLawScale);
    }
    else if constexpr (part == 3)
    {
        const auto power = [&h] (std::size_t r)
        { return fastExp2Polynomial (circuit::gainLawExponent * h.log2Volts[r]); };
        for (std::size_t r = 0; r < numLanes; ++r)
            h.load[r] = cell.load (h.controlVolts[r], [&] (double) { return power (r); });
    }
    else if constexpr (part == 4)
    {
        // The engine's cell evaluated at the peak, as a gain: its straight part and its root.
        const auto inputPeak = pending.inputPeak;
        for (std::size_t r = 0; r < numLanes; ++r)
        {
            const auto D = h.load[r];
            const auto A = inputPeak * rows.driveGain[r];
            const auto V = cell.lineOffset (D);
            h.bend[r] = cell.bend (D, V);
            h.linearGain[r] = (1.0 - V / A) * rows.outputScale[r];
            h.squareRoot[r] = cell.rootOfDenominator (A, D, [] (double v) { return std::sqrt (v); });
        }
    }
    else
    {
        const auto inputPeak = pending.inputPeak;
        const auto untrimmedSum = pending.sum * inverseTrimPower;
        const auto open = pending.open;

        for (std::size_t r = 0; r < numLanes; ++r)
        {
            const auto D = h.load[r];
            const auto A = inputPeak * rows.driveGain[r];
            const auto root = 2.0 * rows.outputScale[r] / cell.rootDenominator (D, h.squareRoot[r]);
            const auto G = A > h.bend[r] ? h.linearGain[r] : root;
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
}
