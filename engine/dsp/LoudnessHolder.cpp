/*
 * Sets up and reads out the bank of shadow compressors whose averaged powers correct the static
 * make-up. After prepare has set the rate-dependent constants and the rows, analyse moves the
 * rows' side-chain states and powers on by one sample, tick turns the powers into decibel
 * corrections at intervals, and correctionDbAt interpolates those for a control position. retarget
 * reads the same rows to shift another side chain's state. They share the rows without a lock, so
 * calls must not overlap between threads.
 */
#include "LoudnessHolder.h"

#include "CircuitParts.h"
#include "ControlMapping.h"
#include "Multiversion.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace circuit;

// Calls of tick per update, so that the logarithms for the rows are not taken on every call.
constexpr int correctionInterval = 32;

double rowPosition (std::size_t row) noexcept
{
    return 10.0 * (double) std::min (row, (std::size_t) LoudnessHolder::numRows - 1);
}

struct Segment
{
    std::size_t index;
    double fraction;
};

// The row pair that brackets a position and how far between them it lies.
Segment segmentFor (double position) noexcept
{
    // The first row pair whose upper row is at or above the position: a guess from the position,
    // then exact comparisons, so that a position on a row belongs to the pair below it.
    const auto p = clampedPosition (position);
    constexpr int lastPair = LoudnessHolder::numRows - 2;
    // The product can round to either side of a row, hence the comparisons below. Position 30 ends
    // as pair 2 with fraction 1, and 100 as pair 9 with fraction 1, so index + 1 is always a real
    // row.
    auto i = std::min ((int) (p * 0.1), lastPair);
    if (i > 0 && p <= 10.0 * i)
        --i;
    else if (i < lastPair && p > 10.0 * (i + 1))
        ++i;
    return { (std::size_t) i, (p - 10.0 * i) / 10.0 };
}

double lerp (double a, double b, double f) noexcept
{
    return a + (b - a) * f;
}

} // namespace

LoudnessHolder::Rows LoudnessHolder::initialRows() noexcept
{
    Rows r {};
    for (auto* field : { &r.sidechainGain, &r.threshold1, &r.threshold2, &r.driveGain, &r.outputScale,
                         &r.driveFromControl, &r.knee1, &r.knee2 })
        field->fill (1.0);
    return r;
}

void LoudnessHolder::prepare (double sampleRate, double trimGain)
{
    period = 1.0 / sampleRate;
    shadowAttack = limiterAttackFor (period);
    shadowRelease = limiterReleaseFor (period);
    // These equal the settling formulas in analysePart once the window reaches 8 s: period / 8 and
    // period / (0.3125 * 8). Change them together with finalWindowSeconds, or the averaging speed
    // jumps when settling ends.
    slowCoefficientFinal = period * 0.125;
    fastCoefficientFinal = period / 2.5;
    loudnessCoefficient = 1.0 - portable::exp (-period / 0.05);
    gateLevel = 1e-6;
    kWeighting = KWeighting::forSampleRate (sampleRate);

    for (std::size_t lane = 0; lane < numLanes; ++lane)
        prepareRow (lane, rowPosition (lane), trimGain);
    setTrim (trimGain);
}

// Needs period to be set already. The drive is also stored without the trim, so that updateTrim
// can rescale it without another power of ten.
void LoudnessHolder::prepareRow (std::size_t r, double position, double trimGain)
{
    const auto cp = controlPointFor (position, referenceLevelDb);
    rows.sidechainGain[r] = sidechainGainFor (cp.gainResistance);
    rows.threshold1[r] = threshold1For (rows.sidechainGain[r]);
    rows.threshold2[r] = threshold2For (rows.threshold1[r]);
    rows.knee1[r] = kneeWidth * rows.threshold1[r];
    rows.knee2[r] = kneeWidth * rows.threshold2[r];
    rows.driveFromControl[r] = portable::exp10 (cp.driveDb / 20.0);
    rows.driveGain[r] = rows.driveFromControl[r] * trimGain;
    rows.outputScale[r] = cell.restGain() * rows.driveGain[r];

    // The engine's trapezoidal step, for one base-rate period.
    const auto charging =
        NetworkStep::forStep (period, 1.0 / cp.chargeResistance, cp.dischargeResistance).solved();
    // With no charging conductance the drive has no effect, so only the charging step has source
    // terms to store.
    const auto releasing = NetworkStep::forStep (period, 0.0, cp.dischargeResistance).solved();
    rows.cc11[r] = charging.c11;
    rows.cc12[r] = charging.c12;
    rows.cc21[r] = charging.c21;
    rows.cc22[r] = charging.c22;
    rows.cr11[r] = releasing.c11;
    rows.cr12[r] = releasing.c12;
    rows.cr21[r] = releasing.c21;
    rows.cr22[r] = releasing.c22;
    rows.cs1[r] = charging.s1;
    rows.cs2[r] = charging.s2;
}

// Clears the side chains, peaks and filter states but keeps the averaged powers, the window and
// the corrections, so what was learned outlasts a reset.
void LoudnessHolder::resetSignalState() noexcept
{
    rows.timingVolts = {};
    rows.reservoirVolts = {};
    rows.limitEnvelope = {};
    rows.peak = {};
    kState = {};
    loudness = 0.0;
}

// Shifts the state by a difference rather than replacing it, which keeps its own offset from the
// rows: a timing voltage of 2.0 becomes 2.3 where the rows go from 1.5 to 1.8. A downward shift
// stops at 0.
void LoudnessHolder::retarget (double oldPosition, double newPosition, SideChainState& state) const noexcept
{
    const auto at = [this] (double position)
    {
        const auto [i, f] = segmentFor (position);
        return SideChainState { lerp (rows.timingVolts[i], rows.timingVolts[i + 1], f),
                                lerp (rows.reservoirVolts[i], rows.reservoirVolts[i + 1], f),
                                lerp (rows.limitEnvelope[i], rows.limitEnvelope[i + 1], f) };
    };

    const auto from = at (oldPosition);
    const auto to = at (newPosition);
    state.timingVolts = std::max (0.0, state.timingVolts + to.timingVolts - from.timingVolts);
    state.reservoirVolts = std::max (0.0, state.reservoirVolts + to.reservoirVolts - from.reservoirVolts);
    state.limitEnvelope = std::max (0.0, state.limitEnvelope + to.limitEnvelope - from.limitEnvelope);
}

bool LoudnessHolder::tick (double smoothedPartLevelDb) noexcept
{
    if (--countdown > 0)
        return false;

    // After restartCountdown the decrement gives -1, so the very next call reaches this point.
    countdown = correctionInterval;
    ++updates;
    const auto valid = inputPower2 > flushLevel;
    for (std::size_t r = 0; r < (std::size_t) numRows; ++r)
    {
        // Powers at or below the flush level give no correction, which also keeps zero out of the
        // division and the logarithm. An input at four times a row's power needs 6.02 dB; with 5
        // dB of static make-up, the correction is 1.02 dB.
        rows.correctionDb[r] = valid && rows.outputPower2[r] > flushLevel
                                   ? 10.0 * portable::log10 (inputPower2 / rows.outputPower2[r]) -
                                         staticMakeupDb (rowPosition (r), smoothedPartLevelDb)
                                   : 0.0;
    }
    return true;
}

void LoudnessHolder::analyse (const float* const* channels, int numChannels, int index, double inputPeak,
                              double limiterGain) noexcept
{
    const Input input { channels, numChannels, index, inputPeak, limiterGain };
    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            analysePart<0> (input);
            analysePart<1> (input);
            analysePart<2> (input);
            analysePart<3> (input);
            analysePart<4> (input);
            analysePart<5> (input);
        });
}

double LoudnessHolder::correctionDbAt (double position) const noexcept
{
    const auto [i, f] = segmentFor (position);
    const auto corr = lerp (rows.correctionDb[i], rows.correctionDb[i + 1], f);
    // Clamped after interpolating, as the rows hold unclamped values: midway between 10 and 20 dB
    // gives 12, not the 11 that clamped rows would.
    return std::clamp (corr, -maxCorrectionDb, maxCorrectionDb);
}

double LoudnessHolder::rowPowerRatioDb (int row) const noexcept
{
    const auto r = (std::size_t) row;
    if (inputPower2 <= flushLevel || rows.outputPower2[r] <= flushLevel)
        return 0.0;
    // The output powers are kept untrimmed, so the trim is put back here: a trim gain of 2 lowers
    // the ratio by 6.02 dB.
    return 10.0 * portable::log10 (inputPower2 / rows.outputPower2[r]) -
           20.0 * portable::log10 (currentTrimGain);
}

SideChainState LoudnessHolder::rowState (int row) const noexcept
{
    const auto r = (std::size_t) row;
    return { rows.timingVolts[r], rows.reservoirVolts[r], rows.limitEnvelope[r] };
}
