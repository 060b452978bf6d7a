/*
 * Runs the audio path sample by sample: input trim and drive, four-times oversampling, the gain
 * loop, downsampling, a DC blocker and an output gain. The learner's smoothed level and the
 * gliding control position together select the control point, and the holder adds a loudness
 * correction to the make-up. Setters and the learner mark the gain dirty, and processBlock
 * recomputes it before the sample uses it. prepare sets the rate-dependent values and ends in
 * reset, so it has to come before process. At a rate outside the supported range, process only
 * delays the audio.
 */
#include "RoomEngine.h"

#include "CircuitParts.h"
#include "FastPower.h"
#include "InputGuard.h"
#include "Multiversion.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
using namespace circuit;

constexpr double twoPi = 6.283185307179586;
constexpr double dcBlockerCornerHz = 5.0;
constexpr double glideSeconds = 0.05;

// Where the rows' parts run among the chain's steps: three slots a sub-sample (after its side
// chain, after its gain law, after its cell), one part or none (-1) each.
constexpr int rowPartSlots[12] = { 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1 };

// Every part once a sample, in order.
constexpr bool eachPartOnceInOrder()
{
    int next = 0;
    for (const auto part : rowPartSlots)
        if (part >= 0 && part != next++)
            return false;
    return next == LoudnessHolder::analysisParts;
}
// Changing the slot table so that a part is skipped, repeated or out of order stops the build,
// because the holder's analysis would otherwise be incomplete for every sample.
static_assert (eachPartOnceInOrder());

constexpr int rowPartAt (int slot)
{
    return rowPartSlots[slot];
}

} // namespace

// The shelf frequency has to stay below half the sample rate, even at the lowest rate accepted.
static_assert (RoomEngine::lowestSampleRate > 2.0 * KWeighting::shelfHz);

bool RoomEngine::runsAt (double sampleRate) noexcept
{
    return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
}

void RoomEngine::prepare (double newSampleRate, int channels)
{
    const auto given = newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;
    // Tested on the rate as given, before the clamp below; the clamped rate would pass every time
    // and process would never fall back to the delayed pass-through.
    runsAtPreparedRate = runsAt (given);
    // Outside its rates the coefficients are made for the nearest rate it runs at, so that no
    // absurd rate (infinity, say) overflows a length.
    rate = std::clamp (given, lowestSampleRate, highestSampleRate);
    preparedChannels = std::clamp (channels, 1, maxChannels);
    // The loop steps four times per sample, so its time step is a quarter of the sample period.
    loop.prepare (1.0 / (4.0 * rate));
    dcPole = portable::exp (-twoPi * dcBlockerCornerHz / rate);
    glideLength = std::max (1, (int) std::lround (glideSeconds * rate));
    maxCorrectionStepDb = PartLevelLearner::fastestLevelDbPerSecond / rate;

    learner.prepare (rate);
    holder.prepare (rate, trimGain);

    bypassRing.assign ((size_t) (maxChannels * bypassRingLength), 0.0f);
    reset();
}

// Clears the signal's memory but keeps the learned level and the control target. A glide in
// progress ends at its target, and the next setControlTarget takes effect without gliding.
// pathEmpty has to be set before recomputeOutputGain, which then adopts the correction at once
// instead of ramping to it.
void RoomEngine::reset()
{
    oversampler.reset();
    dcPreviousInput = StereoSample {};
    dcPreviousOutput = StereoSample {};
    loop.reset();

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
    loop.setComponents (point.gainResistance, point.chargeResistance, point.dischargeResistance);
    // Set before setInputTrim, which multiplies it into driveGain.
    driveFromControl = portable::exp10 (point.driveDb / 20.0);
    setInputTrim (point.trimDb);
    // A provisional gain without the holder's correction; the dirty flag makes the next processed
    // sample replace it through recomputeOutputGain.
    outputGain = gainFromDb (point.outputDb);
    currentOutputGainDb = point.outputDb;
    gainDirty = true;
}

void RoomEngine::setInputTrim (double newTrimDb) noexcept
{
    if (newTrimDb != inputTrimDb)
    {
        inputTrimDb = newTrimDb;
        trimGain = gainFromDb (newTrimDb);
        holder.updateTrim (trimGain);
    }
    // Outside the test, because driveFromControl may have changed while the trim did not.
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

    // Repeating the current target leaves a running glide alone. A new one starts a full-length
    // glide from wherever the position is now: at 48 kHz, 2400 samples, so a move of 0.6 advances
    // 0.00025 per sample.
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

// Combines the make-up for the position and level with the held correction, and takes back the
// trim applied at the input: 8 dB of make-up, 3 dB of trim and 0.5 dB of correction give 5.5 dB.
// The correction and make-up column are looked up again only when their keys change. Each call
// moves the correction by one step at most, so the ramp's speed relies on processBlock calling
// once per sample while correctionRamping holds.
void RoomEngine::recomputeOutputGain() noexcept
{
    // A new correction can differ by decibels from the last one (the first ones of a fresh
    // instance do), so it ramps in as fast as a restored level does instead of stepping the output.
    if (heldCorrection.position != currentPosition || heldCorrection.updates != holder.correctionsUpdates())
        heldCorrection = { currentPosition, holder.correctionsUpdates(),
                           holder.correctionDbAt (currentPosition) };
    if (makeupColumn.position != currentPosition)
        makeupColumn = makeupColumnFor (currentPosition);

    const auto targetDb = heldCorrection.dB;
    appliedCorrectionDb = pathEmpty
                              ? targetDb
                              : appliedCorrectionDb + std::clamp (targetDb - appliedCorrectionDb,
                                                                  -maxCorrectionStepDb, maxCorrectionStepDb);
    correctionRamping = appliedCorrectionDb != targetDb;

    const auto dB =
        makeupDbAt (makeupColumn, learner.smoothedPartLevelDb()) - inputTrimDb + appliedCorrectionDb;
    // Level and position often rest, and then the conversion from decibels is spared.
    if (dB != currentOutputGainDb)
    {
        currentOutputGainDb = dB;
        outputGain = gainFromDb (dB);
    }
}

// Inlined so that it is built into each version of process.
[[gnu::always_inline]] inline void RoomEngine::processBlock (float* const* channels, int numChannels,
                                                             int numSamples) noexcept
{
    const auto ch = std::min (numChannels, preparedChannels);
    if (channels == nullptr || ch < 1 || numSamples < 1)
        return;

    const auto stereo = ch >= 2;
    const auto restGain = loop.cellLawInUse().restGain();
    auto largestLoad = loop.cellLawInUse().idleLoad;

    // With a delay equal to the ring's size, the read would land on the slot just written and get
    // the current gain instead of the delayed one.
    static_assert (pathDelaySamples < std::tuple_size_v<decltype (outputGainRing)>);
    if (pathEmpty)
    {
        // The first reads reach back before the first sample; filling the ring gives them the
        // present gain rather than one left from earlier audio.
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

        // Taken and cleared before the glide step, so that a flag raised by applyControlPoint
        // below survives and causes one more recompute on the next sample.
        auto changed = gainDirty;
        gainDirty = false;
        if (remaining >= 1)
        {
            const auto old = currentPosition;
            --remaining;
            changed = true;
            // The last step lands on the target itself, so rounding in the added steps leaves no
            // remainder.
            currentPosition = remaining == 0 ? target : currentPosition + step;
            holder.retarget (old, currentPosition, loop.state());
            applyControlPoint (controlPointFor (currentPosition, learner.smoothedPartLevelDb()));
        }

        // tick stands first because || stops at the first true operand; placed later, it would
        // miss samples whenever the gain had changed.
        if (holder.tick (learner.smoothedPartLevelDb()) || changed || correctionRamping)
            recomputeOutputGain();

        const auto input = lanes::pair ((double) channels[0][s], stereo ? (double) channels[1][s] : 0.0);
        auto u = oversampler.upsample (input * driveGain);
        auto peaks = lanes::both (0.0);
        for (auto sub : u)
            peaks = lanes::larger (peaks, lanes::magnitude (sub));
        const auto peak = std::max (lanes::first (peaks), lanes::second (peaks));

        // The shadow rows' own serial path in short parts between the steps of the chain, so that
        // the processor runs both at once.
        const LoudnessHolder::Input rowInput { channels, ch, s, peak / driveGain, loop.limiterGainNow() };
        const auto rowsAt = [&] (auto slot) ZARV_INLINE_WORK
        {
            // The slot arrives as a type, so the part is known at compile time and an empty slot
            // produces no call.
            constexpr int part = rowPartAt (decltype (slot)::value);
            if constexpr (part >= 0)
                holder.analysePart<part> (rowInput);
        };
        const auto subSample = [&] (auto index) ZARV_INLINE_WORK
        {
            constexpr int i = decltype (index)::value;
            u[i] = loop.step (
                u[i], stereo, [&]() ZARV_INLINE_WORK { rowsAt (std::integral_constant<int, 3 * i>()); },
                [&]() ZARV_INLINE_WORK { rowsAt (std::integral_constant<int, 3 * i + 1>()); });
            rowsAt (std::integral_constant<int, 3 * i + 2>());
        };
        // The order matters twice: the loop carries its state from one sub-sample to the next, and
        // the row parts follow the slots. Parts 0 and 1 run in the first, 2 in the second, 3 and 4
        // in the third, 5 in the fourth.
        subSample (std::integral_constant<int, 0>());
        subSample (std::integral_constant<int, 1>());
        subSample (std::integral_constant<int, 2>());
        subSample (std::integral_constant<int, 3>());

        // The reduction grows with the load, so the block's largest needs one logarithm.
        largestLoad = std::max (largestLoad, loop.load());

        outputGainRing[outputGainIndex % outputGainRing.size()] = outputGain;
        // The trim acts at the input and is undone at the output, so the output gain has to be as
        // old as the audio now leaving the path. The unsigned difference may wrap, which still
        // finds the right slot if the ring's size is a power of two.
        const auto alignedOutputGain =
            outputGainRing[(outputGainIndex - (unsigned) pathDelaySamples) % outputGainRing.size()];
        ++outputGainIndex;

        const auto z = oversampler.downsample (u[0], u[1], u[2], u[3]);
        // The difference cancels a constant offset and the pole restores the lows above about 5
        // Hz. The output gain comes afterwards, so its changes never enter the blocker's memory.
        const StereoSample out = z - dcPreviousInput + dcPole * dcPreviousOutput;
        dcPreviousInput = z;
        dcPreviousOutput = flushed (out);
        const StereoSample scaled = out * alignedOutputGain;
        channels[0][s] = inputguard::boundedOutput (lanes::first (scaled));
        if (stereo)
            channels[1][s] = inputguard::boundedOutput (lanes::second (scaled));
    }

    // A ratio of 2 between the loaded and resting values reads as about 6 dB; results below zero
    // are shown as 0.
    lastBlockReductionDb = std::max (0.0f, (float) (20.0 * portable::log10 ((1.0 + largestLoad) / restGain)));
}

void RoomEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! runsAtPreparedRate)
    {
        passThroughDelayed (channels, numChannels, numSamples);
        return;
    }
    multiversion::run ([&]() ZARV_INLINE_WORK { processBlock (channels, numChannels, numSamples); });
}

// Records the input without changing it and advances the same write position as
// passThroughDelayed, so a later switch to that method continues with the audio just before it.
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
        // The slot after the one being written is the oldest, so the delay is the ring's length
        // minus one: with 4 slots, writing slot 0 reads slot 1, filled three samples earlier.
        // Storing the input first matters because the output replaces it in place.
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
