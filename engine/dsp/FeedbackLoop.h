#pragma once

#include "CircuitParts.h"
#include "DefaultSampleRate.h"
#include "FastPower.h"
#include "StereoLanes.h"

#include <algorithm>

/** The compressor's serial chain at the oversampled rate: each sub-sample's output, rectified,
    drives the side chain (soft knees, the diode-charged timing network and the fast limiter), whose
    load sets the cell's gain for the next sub-sample. Both channels pass the cell side by side and
    share one detection. Inline throughout, so that each version of the engine's loop builds it in;
    the benchmarks time it alone as the floor of the engine's cost. */
class FeedbackLoop
{
public:
    /** The limiter's coefficients for the oversampled step. */
    void prepare (double subPeriodSeconds) noexcept
    {
        subPeriod = subPeriodSeconds;
        limiterAttack = circuit::limiterAttackFor (subPeriod);
        limiterRelease = circuit::limiterReleaseFor (subPeriod);
    }

    /** The components a control point gives: the side chain's gain and the timing network's
        diode series and discharge resistances (ohms). */
    void setComponents (double gainResistance, double chargeResistance, double dischargeResistance) noexcept
    {
        using namespace circuit;
        sidechainGain = sidechainGainFor (gainResistance);
        threshold1 = threshold1For (sidechainGain);
        const auto chargeConductance = 1.0 / chargeResistance;
        limiterGain = fixedLimiterGain;
        threshold2 = threshold2For (threshold1);
        knee1 = kneeWidth * threshold1;
        knee2 = kneeWidth * threshold2;
        // The step depends only on the components and on whether the diode conducts, so both
        // variants are solved here instead of per sub-sample.
        charging = NetworkStep::forStep (subPeriod, chargeConductance, dischargeResistance).solved();
        releasing = NetworkStep::forStep (subPeriod, 0.0, dischargeResistance).solved();
    }

    void reset() noexcept
    {
        sideChain = {};
        detector = StereoSample {};
    }

    /** One sub-sample of both channels (the second lane silent for mono) through the cell at the
        load the previous sub-sample's output gives; returns the output and keeps its magnitude
        for the next. */
    [[gnu::always_inline]] StereoSample step (StereoSample x, bool stereo) noexcept
    {
        return step (
            x, stereo, [] {}, [] {});
    }

    /** The same step, running other work where the chain waits: after the side chain, while the
        gain law waits for its voltage, and after the gain law, while the cell waits for its load. */
    template <typename AfterSideChain, typename AfterGainLaw>
    [[gnu::always_inline]] StereoSample step (StereoSample x, bool stereo, AfterSideChain&& afterSideChain,
                                              AfterGainLaw&& afterGainLaw) noexcept
    {
        // The detectors hold the previous sub-sample's output: the side chain acts one
        // sub-sample late, as a feedback compressor does, and both channels are linked.
        const auto e =
            stereo ? std::max (lanes::first (detector), lanes::second (detector)) : lanes::first (detector);
        const auto c = sidechain (e);
        afterSideChain();
        const auto D = cellLaw.load (c, gainLawPowerOfVolts);
        currentLoad = D;
        afterGainLaw();
        const StereoSample y = restGain * cell (x, D);
        detector = lanes::magnitude (y);
        return y;
    }

    /** The load D of the last sub-sample. */
    double load() const noexcept { return currentLoad; }
    double limiterGainNow() const noexcept { return limiterGain; }
    const circuit::Cell& cellLawInUse() const noexcept { return cellLaw; }

    SideChainState& state() noexcept { return sideChain; }
    const SideChainState& state() const noexcept { return sideChain; }

private:
    [[gnu::always_inline]] void stepTimingNetwork (double drive) noexcept
    {
        // While the diode is off the source term is exactly 0, so the release path leaves it out:
        // then nothing in the step waits for the drive, and with the branch predicted the network
        // runs ahead of the cell's long path. Charging, the drive is one product and one sum away.
        const auto vt = sideChain.timingVolts;
        const auto vr = sideChain.reservoirVolts;
        if (drive > vt)
        {
            sideChain.timingVolts =
                circuit::flushed ((charging.c11 * vt + charging.c12 * vr) + charging.s1 * drive);
            sideChain.reservoirVolts =
                circuit::flushed ((charging.c21 * vt + charging.c22 * vr) + charging.s2 * drive);
        }
        else
        {
            sideChain.timingVolts = circuit::flushed (releasing.c11 * vt + releasing.c12 * vr);
            sideChain.reservoirVolts = circuit::flushed (releasing.c21 * vt + releasing.c22 * vr);
        }
    }

    /** The control voltage the side chain gives for a detector level. */
    [[gnu::always_inline]] double sidechain (double e) noexcept
    {
        using namespace circuit;
        const auto x = e * detectorVoltsPerUnit;

        const auto drive = std::min (maxSideChainVolts, knee (x - threshold1, knee1) * sidechainGain);
        stepTimingNetwork (drive);

        const auto limitTarget = std::min (maxSideChainVolts, knee (x - threshold2, knee2) * limiterGain);
        if (limitTarget > sideChain.limitEnvelope)
            sideChain.limitEnvelope += (limitTarget - sideChain.limitEnvelope) * limiterAttack;
        else
            sideChain.limitEnvelope = flushed (sideChain.limitEnvelope * limiterRelease);

        return sideChain.timingVolts + sideChain.limitEnvelope;
    }

    [[gnu::always_inline]] StereoSample cell (StereoSample x, double D) const noexcept
    {
        // Both channels at once, each lane keeping its own side of the bend.
        const auto V = cellLaw.lineOffset (D);
        const auto W = cellLaw.bend (D, V);
        const StereoSample root = cellLaw.smallerRoot (x, D, lanes::squareRoot);
        const StereoSample linear = x - V;
        return lanes::select (x <= lanes::both (W), root, linear);
    }

    double subPeriod = 1.0 / (4.0 * defaultSampleRate);
    circuit::Cell cellLaw = circuit::Cell::standard();
    double restGain = cellLaw.restGain();
    double limiterAttack = 0.0;
    double limiterRelease = 0.0;

    // Circuit values.
    double sidechainGain = 1.0;
    double threshold1 = 1.0;
    double threshold2 = 1.0;
    double knee1 = circuit::kneeWidth, knee2 = circuit::kneeWidth; // the knees' half-widths
    double limiterGain = 1.0;

    // The timing network's trapezoidal step for the charging and the releasing diode.
    circuit::SolvedStep charging, releasing;

    // Shared by the channels (linked detection).
    SideChainState sideChain;
    StereoSample detector {};
    double currentLoad = 0.0;
};
