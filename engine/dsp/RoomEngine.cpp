#include "RoomEngine.h"

#include "CircuitParts.h"
#include "FastPower.h"
#include "InputGuard.h"
#include "Multiversion.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace circuit;

constexpr double twoPi = 6.283185307179586;
constexpr double dcBlockerCornerHz = 5.0;
constexpr double glideSeconds = 0.05;

} // namespace

void RoomEngine::prepare (double newSampleRate, int channels)
{
    rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preparedChannels = std::clamp (channels, 1, maxChannels);
    subPeriod = 1.0 / (4.0 * rate);
    limiterAttack = limiterAttackFor (subPeriod);
    limiterRelease = limiterReleaseFor (subPeriod);
    dcPole = std::exp (-twoPi * dcBlockerCornerHz / rate);
    glideLength = std::max (1, (int) std::lround (glideSeconds * rate));
    maxCorrectionStepDb = PartLevelLearner::fastestLevelDbPerSecond / rate;

    learner.prepare (rate);
    holder.prepare (rate, trimGain);

    bypassRing.assign ((size_t) (maxChannels * bypassRingLength), 0.0f);
    reset();
}

void RoomEngine::reset()
{
    oversampler.reset();
    dcPreviousInput = StereoSample {};
    dcPreviousOutput = StereoSample {};
    sideChain = {};
    detector = StereoSample {};

    currentPosition = target;
    remaining = 0;
    initialised = false;

    std::fill (bypassRing.begin(), bypassRing.end(), 0.0f);
    bypassWritePosition = 0;
    lastBlockReductionDb = 0.0f;
    pathEmpty = true;

    holder.resetSignalState();
    applyControlPoint (controlPointFor (currentPosition, learner.smoothedPartLevelDb()));
    holder.restartCountdown();
    recomputeOutputGain();
}

void RoomEngine::applyControlPoint (const ControlPoint& point) noexcept
{
    sidechainGain = sidechainGainFor (point.gainResistance);
    threshold1 = threshold1For (sidechainGain);
    chargeConductance = 1.0 / point.chargeResistance;
    dischargeResistance = point.dischargeResistance;
    driveFromControl = std::pow (10.0, point.driveDb / 20.0);
    setInputTrim (point.trimDb);
    outputGain = gainFromDb (point.outputDb);
    currentOutputGainDb = point.outputDb;
    limiterGain = circuit::fixedLimiterGain;
    gainDirty = true;
    threshold2 = threshold2For (threshold1);
    knee1 = kneeWidth * threshold1;
    knee2 = kneeWidth * threshold2;
    updateTimingCoefficients();
}

void RoomEngine::updateTimingCoefficients() noexcept
{
    // The step depends only on the components and on whether the diode conducts, so both
    // variants are set up here instead of per sub-sample.
    charging = NetworkStep::forStep (subPeriod, chargeConductance, dischargeResistance);
    releasing = NetworkStep::forStep (subPeriod, 0.0, dischargeResistance);
}

void RoomEngine::setInputTrim (double newTrimDb) noexcept
{
    if (newTrimDb != inputTrimDb)
    {
        inputTrimDb = newTrimDb;
        trimGain = std::pow (10.0, newTrimDb / 20.0);
        holder.updateTrim (trimGain);
    }
    driveGain = trimGain * driveFromControl;
}

void RoomEngine::setControlTarget (double value)
{
    const auto v = clampedPosition (value);

    if (! initialised)
    {
        initialised = true;
        currentPosition = target = v;
        remaining = 0;
        applyControlPoint (controlPointFor (v, learner.smoothedPartLevelDb()));
        return;
    }

    if (v != target)
    {
        target = v;
        remaining = glideLength;
        step = (v - currentPosition) / glideLength;
    }
}

void RoomEngine::restorePartLevel (double levelDb, double seconds) noexcept
{
    // Nothing in flight after a reset: the restored level can take effect at once.
    if (learner.restore (levelDb, seconds, pathEmpty))
    {
        applyControlPoint (controlPointFor (currentPosition, learner.smoothedPartLevelDb()));
        // The corrections are relative to the static make-up of the level, so they follow it now.
        holder.restartCountdown();
    }
}

void RoomEngine::recomputeOutputGain() noexcept
{
    // A new correction can differ by decibels from the last one (the first ones of a fresh
    // instance do), so it ramps in as fast as a restored level does instead of stepping the output.
    const auto targetDb = holder.correctionDbAt (currentPosition);
    appliedCorrectionDb = pathEmpty
                              ? targetDb
                              : appliedCorrectionDb + std::clamp (targetDb - appliedCorrectionDb,
                                                                  -maxCorrectionStepDb, maxCorrectionStepDb);
    correctionRamping = appliedCorrectionDb != targetDb;

    const auto dB =
        staticMakeupDb (currentPosition, learner.smoothedPartLevelDb()) - inputTrimDb + appliedCorrectionDb;
    if (dB != currentOutputGainDb)
    {
        currentOutputGainDb = dB;
        outputGain = gainFromDb (dB);
    }
}

// The per-sub-sample steps are inlined so that they are built into each version of process.
[[gnu::always_inline]] inline void RoomEngine::stepTimingNetwork (double drive) noexcept
{
    // The trapezoidal step solved by Cramer's rule. While the diode is off the source term is
    // exactly 0, so the release path leaves it out: then nothing in the step waits for the
    // drive, and with the branch predicted the network runs ahead of the cell's long path.
    const auto vt = sideChain.timingVolts;
    const auto vr = sideChain.reservoirVolts;
    const auto solve = [this, vt, vr] (const NetworkStep& n, double r1)
    {
        const auto r2 = n.m21 * vt + (1.0 + n.m22) * vr;
        sideChain.timingVolts = flushed (((1.0 - n.m22) * r1 + n.m12 * r2) / n.det);
        sideChain.reservoirVolts = flushed ((n.m21 * r1 + (1.0 - n.m11) * r2) / n.det);
    };

    if (drive > vt)
        solve (charging, (1.0 + charging.m11) * vt + charging.m12 * vr +
                             subPeriod * chargeConductance * drive / timingCapacitance);
    else
        solve (releasing, (1.0 + releasing.m11) * vt + releasing.m12 * vr);
}

[[gnu::always_inline]] inline double RoomEngine::sidechain (double e) noexcept
{
    const auto x = e * detectorVoltsPerUnit;

    const auto drive = std::min (maxSideChainVolts, knee (x - threshold1, knee1) * sidechainGain);
    stepTimingNetwork (drive);

    const auto limitTarget = std::min (maxSideChainVolts, knee (x - threshold2, knee2) * limiterGain);
    if (limitTarget > sideChain.limitEnvelope)
        sideChain.limitEnvelope += (limitTarget - sideChain.limitEnvelope) * limiterAttack;
    else
        sideChain.limitEnvelope = flushed (sideChain.limitEnvelope * limiterRelease);

    return cellLaw.load (sideChain.timingVolts + sideChain.limitEnvelope, gainLawPower);
}

[[gnu::always_inline]] inline StereoSample RoomEngine::cell (StereoSample x, double D) const noexcept
{
    // Both channels at once, each lane keeping its own side of the bend.
    const auto V = cellLaw.lineOffset (D);
    const auto W = cellLaw.bend (D, V);
    const StereoSample root = 2.0 * x / cellLaw.rootDenominator (x, D, lanes::squareRoot);
    const StereoSample linear = x - V;
    return lanes::select (x <= lanes::both (W), root, linear);
}

[[gnu::always_inline]] inline void RoomEngine::processBlock (float* const* channels, int numChannels,
                                                             int numSamples) noexcept
{
    const auto ch = std::min (numChannels, preparedChannels);
    if (channels == nullptr || ch < 1 || numSamples < 1)
        return;

    const auto stereo = ch >= 2;
    const auto restGain = cellLaw.restGain();
    auto largestLoad = cellLaw.idleLoad;

    static_assert (pathDelaySamples < std::tuple_size_v<decltype (outputGainRing)>);
    if (pathEmpty)
    {
        outputGainRing.fill (outputGain);
        pathEmpty = false;
    }

    for (int s = 0; s < numSamples; ++s)
    {
        // In place, so that the measurements and the path all take the guarded sample.
        for (int c = 0; c < ch; ++c)
            channels[c][s] = inputguard::guarded (channels[c][s]);

        if (learner.step (channels, ch, s))
        {
            gainDirty = true;
            setInputTrim (trimDbFor (learner.smoothedPartLevelDb()));
        }

        auto changed = gainDirty;
        gainDirty = false;
        if (remaining >= 1)
        {
            const auto old = currentPosition;
            --remaining;
            changed = true;
            currentPosition = remaining == 0 ? target : currentPosition + step;
            holder.retarget (old, currentPosition, sideChain);
            applyControlPoint (controlPointFor (currentPosition, learner.smoothedPartLevelDb()));
        }

        if (holder.tick (learner.smoothedPartLevelDb()) || changed || correctionRamping)
            recomputeOutputGain();

        const auto input = lanes::pair ((double) channels[0][s], stereo ? (double) channels[1][s] : 0.0);
        auto u = oversampler.upsample (input * driveGain);
        auto peaks = lanes::both (0.0);
        for (auto sub : u)
            peaks = lanes::larger (peaks, lanes::magnitude (sub));
        const auto peak = std::max (lanes::first (peaks), lanes::second (peaks));

        auto D = cellLaw.idleLoad;
        for (size_t i = 0; i < u.size(); ++i)
        {
            // The detectors hold the previous sub-sample's output: the side chain acts one
            // sub-sample late, as a feedback compressor does, and both channels are linked.
            const auto e = stereo ? std::max (lanes::first (detector), lanes::second (detector))
                                  : lanes::first (detector);
            D = sidechain (e);
            u[i] = restGain * cell (u[i], D);
            detector = lanes::magnitude (u[i]);

            // The shadow rows' own serial path in three slices between the chain's sub-samples,
            // so that the processor runs both at once.
            if (i == 1)
                holder.analyseSideChains (channels, ch, s, peak / driveGain, limiterGain);
            else if (i == 2)
                holder.analyseGainLaws();
            else if (i == 3)
                holder.analyseCells();
        }

        // The reduction grows with the load, so the block's largest needs one logarithm.
        largestLoad = std::max (largestLoad, D);

        outputGainRing[outputGainIndex % outputGainRing.size()] = outputGain;
        const auto alignedOutputGain =
            outputGainRing[(outputGainIndex - (unsigned) pathDelaySamples) % outputGainRing.size()];
        ++outputGainIndex;

        const auto z = oversampler.downsample (u[0], u[1], u[2], u[3]);
        const StereoSample out = z - dcPreviousInput + dcPole * dcPreviousOutput;
        dcPreviousInput = z;
        dcPreviousOutput = flushed (out);
        const StereoSample scaled = out * alignedOutputGain;
        channels[0][s] = inputguard::boundedOutput (lanes::first (scaled));
        if (stereo)
            channels[1][s] = inputguard::boundedOutput (lanes::second (scaled));
    }

    lastBlockReductionDb = std::max (0.0f, (float) (20.0 * std::log10 ((1.0 + largestLoad) / restGain)));
}

void RoomEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    multiversion::run ([&]() ZARV_INLINE_WORK { processBlock (channels, numChannels, numSamples); });
}

void RoomEngine::feedBypassRing (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1 || bypassRing.empty())
        return;

    const auto ch = std::min (numChannels, maxChannels);
    for (int s = 0; s < numSamples; ++s)
    {
        for (int c = 0; c < ch; ++c)
            bypassRing[(size_t) (c * bypassRingLength + bypassWritePosition)] = channels[c][s];
        bypassWritePosition = (bypassWritePosition + 1) % bypassRingLength;
    }
}

void RoomEngine::passThroughDelayed (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1 || bypassRing.empty())
        return;

    const auto ch = std::min (numChannels, maxChannels);
    for (int s = 0; s < numSamples; ++s)
    {
        const auto next = (bypassWritePosition + 1) % bypassRingLength;
        for (int c = 0; c < ch; ++c)
        {
            auto* slots = bypassRing.data() + c * bypassRingLength;
            slots[bypassWritePosition] = channels[c][s];
            channels[c][s] = slots[next];
        }
        bypassWritePosition = next;
    }
}
