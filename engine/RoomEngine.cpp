/*
 * Compresses linked channels with a feedback side chain at four times the sample rate. Each input
 * sample is guarded, measured, driven, upsampled and sent through a gain cell, whose output sets
 * the load for the next sub-sample; it is then brought down, freed of DC and scaled by a delayed
 * output gain. prepare comes first and ends in reset, after which the first control value takes
 * hold at once and later ones glide. A separate ring delays the dry signal.
 */
#include "RoomEngine.h"

#include "CircuitParts.h"
#include "InputGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace circuit;

constexpr double detectorScale = 0.1; // volts of side chain per unit of cell output
} // namespace

// idleLoad comes to about 0.585 and asymmetry, computed from it, to about 0.0502. idleLoad must
// therefore be declared first in the class, as members initialise in declaration order.
RoomEngine::RoomEngine()
    : idleLoad (std::pow (10.0, 0.2) - 1.0), // +4 dB of rest gain
      asymmetry ((1.0 + idleLoad) * 0.002 / (0.1 / (1.0 + idleLoad)))
{
}

void RoomEngine::prepare (double newSampleRate, int channels)
{
    rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preparedChannels = std::clamp (channels, 1, maxChannels);
    subPeriod = 1.0 / (4.0 * rate);
    limiterAttack = 1.0 - std::exp (-subPeriod / 0.00025); // 0.25 ms at the oversampled rate
    limiterRelease = std::exp (-4.0 * subPeriod);          // 0.25 s
    dcPole = std::exp (-31.41592653589793 / rate);          // 5 Hz
    glideLength = std::max (1, (int) std::lround (0.05 * rate));
    maxCorrectionStepDb = PartLevelLearner::fastestLevelDbPerSecond / rate;

    learner.prepare (rate);
    holder.prepare (rate, { idleLoad, asymmetry }, trimGain);

    bypassRing.assign ((size_t) (maxChannels * bypassRingLength), 0.0f);
    reset();
}

// Clears the signal memory but keeps the control target and the learner. pathEmpty has to be set
// before recomputeOutputGain, so that the correction is taken whole instead of ramped.
void RoomEngine::reset()
{
    for (auto& oversampler : oversamplers)
        oversampler.reset();
    dcPreviousInput = {};
    dcPreviousOutput = {};
    sideChain = {};
    detector = {};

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

// The output gain written here leaves out the loudness correction; gainDirty makes process add it
// through recomputeOutputGain. driveFromControl has to be set before setInputTrim, which
// multiplies by it.
void RoomEngine::applyControlPoint (const ControlPoint& point) noexcept
{
    sidechainGain = point.gainResistance / 10000.0 + 1.0;
    threshold1 = std::pow (sidechainGain, 0.416);
    chargeConductance = 1.0 / point.chargeResistance;
    dischargeResistance = point.dischargeResistance;
    driveFromControl = std::pow (10.0, point.driveDb / 20.0);
    setInputTrim (point.trimDb);
    outputGain = std::pow (10.0, point.outputDb / 20.0);
    currentOutputGainDb = point.outputDb;
    limiterGain = 10001.0;
    gainDirty = true;
    threshold2 = std::pow (10.0, 0.4) * threshold1;
    updateTimingCoefficients();
}

void RoomEngine::updateTimingCoefficients() noexcept
{
    // The trapezoidal step's matrix depends only on the components and on whether the diode
    // conducts, so both variants are set up here instead of per sub-sample.
    const auto h = subPeriod / 2.0;
    m12 = h / (linkResistance * timingCapacitance);
    m21 = h / (linkResistance * reservoirCapacitance);
    m22 = -m21;

    const auto setUp = [this, h] (NetworkStep& network, double gc) {
        network.m11 = -h * (gc + 1.0 / dischargeResistance + 1.0 / linkResistance) / timingCapacitance;
        // Determinant of I - M, by which stepTimingNetwork divides. With positive component values
        // it exceeds 1.
        network.det = (1.0 - network.m11) * (1.0 - m22) - m12 * m21;
    };
    setUp (charging, chargeConductance);
    setUp (releasing, 0.0);
}

// The power and the holder's update are needed when the trim changes, but the drive gain is
// rebuilt on each call, because applyControlPoint may have altered driveFromControl under the same
// trim.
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

// A new target in mid-glide starts a full 50 ms glide from wherever the position stands. Going
// from 20 to 70 at 44.1 kHz takes 2205 steps of about 0.0227.
void RoomEngine::setControlTarget (double value)
{
    const auto v = std::clamp (value, 0.0, 100.0);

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
    appliedCorrectionDb = pathEmpty ? targetDb
                                    : appliedCorrectionDb + std::clamp (targetDb - appliedCorrectionDb, -maxCorrectionStepDb, maxCorrectionStepDb);
    correctionRamping = appliedCorrectionDb != targetDb;

    // The trim already applied at the input is taken off again: 10 dB of make-up, 3 dB of trim and
    // 1 dB of correction give 8 dB.
    const auto dB = staticMakeupDb (currentPosition, learner.smoothedPartLevelDb()) - inputTrimDb + appliedCorrectionDb;
    if (dB != currentOutputGainDb)
    {
        currentOutputGainDb = dB;
        outputGain = std::pow (10.0, dB / 20.0);
    }
}

// One trapezoidal step of the two-capacitor network: r1 and r2 form (I + M)v plus the input, and
// Cramer's rule solves I - M for the new voltages. The old voltage decides whether the diode
// conducts, and that holds for the whole step. drive counts as constant over it, hence the full
// subPeriod in r1.
void RoomEngine::stepTimingNetwork (double drive) noexcept
{
    const auto diodeConducts = drive > sideChain.timingVolts;
    const auto gc = diodeConducts ? chargeConductance : 0.0;
    const auto& n = diodeConducts ? charging : releasing;

    const auto vt = sideChain.timingVolts;
    const auto vr = sideChain.reservoirVolts;
    const auto r1 = (1.0 + n.m11) * vt + m12 * vr + subPeriod * gc * drive / timingCapacitance;
    const auto r2 = m21 * vt + (1.0 + m22) * vr;

    sideChain.timingVolts = flushed (((1.0 - m22) * r1 + m12 * r2) / n.det);
    sideChain.reservoirVolts = flushed ((m21 * r1 + (1.0 - n.m11) * r2) / n.det);
}

double RoomEngine::sidechain (double e) noexcept
{
    const auto x = e / detectorScale;

    const auto drive = std::min (maxSideChainVolts, knee (x - threshold1, kneeWidth * threshold1) * sidechainGain);
    stepTimingNetwork (drive);

    const auto limitTarget = std::min (maxSideChainVolts, knee (x - threshold2, kneeWidth * threshold2) * limiterGain);
    if (limitTarget > sideChain.limitEnvelope)
        sideChain.limitEnvelope += (limitTarget - sideChain.limitEnvelope) * limiterAttack;
    else
        sideChain.limitEnvelope = flushed (sideChain.limitEnvelope * limiterRelease);

    const auto c = sideChain.timingVolts + sideChain.limitEnvelope;
    // The slow network and the limiter envelope add up before the gain law. With c equal to
    // gainLawScale the load is twice idleLoad.
    return c > 0.0 ? idleLoad * (1.0 + std::pow (c / gainLawScale, gainLawExponent)) : idleLoad;
}

double RoomEngine::cell (double x, double D) const noexcept
{
    // The smaller root of S X^2 - (1 + D) X + x = 0, continued by a line of slope 1 where the
    // root's slope reaches 1.
    const auto V = D * D / (4.0 * asymmetry);
    const auto W = D / (2.0 * asymmetry) + V;
    // At x = W the square root is exactly 1 and both branches give D / (2 asymmetry), so value and
    // slope join; below W its argument stays above 1. The quotient form avoids subtracting nearly
    // equal numbers and tends to x / (1 + D) for small x. At rest W is about 7.52.
    if (x <= W)
        return 2.0 * x / ((1.0 + D) + std::sqrt ((1.0 + D) * (1.0 + D) - 4.0 * asymmetry * x));
    return x - V;
}

void RoomEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto ch = std::min (numChannels, preparedChannels);
    if (channels == nullptr || ch < 1 || numSamples < 1)
        return;

    const auto restGain = 1.0 + idleLoad;
    float runningMaxDb = 0.0f;

    static_assert (pathDelaySamples < std::tuple_size_v<decltype (outputGainRing)>);
    if (pathEmpty)
    {
        // The first samples read slots that have not been written yet, so these must already hold
        // a usable gain.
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
            // The last step lands on the target itself, without the rounding that the sums gather.
            currentPosition = remaining == 0 ? target : currentPosition + step;
            holder.retarget (old, currentPosition, sideChain);
            applyControlPoint (controlPointFor (currentPosition, learner.smoothedPartLevelDb()));
        }

        // tick stands first so that short-circuit evaluation cannot skip it: its countdown has to
        // advance on every sample.
        if (holder.tick (learner.smoothedPartLevelDb()) || changed || correctionRamping)
            recomputeOutputGain();

        std::array<std::array<double, 4>, maxChannels> u;
        double peak = 0.0;
        for (int c = 0; c < ch; ++c)
        {
            u[(size_t) c] = oversamplers[(size_t) c].upsample ((double) channels[c][s] * driveGain);
            for (auto sub : u[(size_t) c])
                peak = std::max (peak, std::abs (sub));
        }

        holder.analyse (channels, ch, s, peak / driveGain, limiterGain);

        auto D = idleLoad;
        for (size_t i = 0; i < 4; ++i)
        {
            // The detectors hold the previous sub-sample's output: the side chain acts one
            // sub-sample late, as a feedback compressor does, and both channels are linked.
            const auto e = ch >= 2 ? std::max (detector[0], detector[1]) : detector[0];
            D = sidechain (e);
            for (size_t c = 0; c < (size_t) ch; ++c)
            {
                const auto y = restGain * cell (u[c][i], D);
                u[c][i] = y;
                detector[c] = std::abs (y);
            }
        }

        // Taken from the last sub-sample's load: idleLoad gives 0 dB, and a load of 2.17 doubles 1
        // + D and gives 6 dB.
        const auto reductionDb = 20.0 * std::log10 ((1.0 + D) / restGain);

        // A trim change alters the drive at once, but the samples now leaving the filters were
        // driven earlier. Reading the gain pathDelaySamples late lets both changes meet on the
        // same samples.
        outputGainRing[outputGainIndex % outputGainRing.size()] = outputGain;
        const auto alignedOutputGain = outputGainRing[(outputGainIndex - (unsigned) pathDelaySamples) % outputGainRing.size()];
        ++outputGainIndex;

        for (size_t c = 0; c < (size_t) ch; ++c)
        {
            const auto z = oversamplers[c].downsample (u[c][0], u[c][1], u[c][2], u[c][3]);
            // The DC blocker runs before the output gain, so changes of gain do not enter its
            // memory.
            const auto out = z - dcPreviousInput[c] + dcPole * dcPreviousOutput[c];
            dcPreviousInput[c] = z;
            dcPreviousOutput[c] = flushed (out);
            channels[c][s] = (float) (out * alignedOutputGain);
        }

        runningMaxDb = std::max (runningMaxDb, (float) reductionDb);
    }

    lastBlockReductionDb = runningMaxDb;
}

// Records the samples without changing them, so that passThroughDelayed finds a filled history.
// process overwrites its buffers, so the dry signal has to be stored before it runs. Both ring
// methods advance the same write position, so one block should go through just one of them.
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
        // The slot after the write position is the oldest, which makes the delay bypassRingLength
        // - 1 samples: a length of 8 would give 7. The input has to be stored before its place in
        // the buffer is overwritten.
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
