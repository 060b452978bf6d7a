#include "LoudnessHolder.h"

#include "CircuitParts.h"
#include "ControlMapping.h"
#include "Multiversion.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace circuit;

constexpr double finalWindowSeconds = 8.0;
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
    const auto p = std::clamp (position, 0.0, 100.0);
    constexpr int lastPair = LoudnessHolder::numRows - 2;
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
    slowCoefficientFinal = period * 0.125;
    fastCoefficientFinal = period / 2.5;
    loudnessCoefficient = 1.0 - std::exp (-period / 0.05);
    gateLevel = 1e-6;
    kWeighting = KWeighting::forSampleRate (sampleRate);

    for (std::size_t lane = 0; lane < numLanes; ++lane)
        prepareRow (lane, rowPosition (lane), trimGain);
    setTrim (trimGain);
}


void LoudnessHolder::prepareRow (std::size_t r, double position, double trimGain)
{
    const auto cp = controlPointFor (position, referenceLevelDb);
    rows.sidechainGain[r] = sidechainGainFor (cp.gainResistance);
    rows.threshold1[r] = threshold1For (rows.sidechainGain[r]);
    rows.threshold2[r] = threshold2For (rows.threshold1[r]);
    rows.knee1[r] = kneeWidth * rows.threshold1[r];
    rows.knee2[r] = kneeWidth * rows.threshold2[r];
    rows.driveFromControl[r] = std::pow (10.0, cp.driveDb / 20.0);
    rows.driveGain[r] = rows.driveFromControl[r] * trimGain;
    rows.outputScale[r] = cell.restGain() * rows.driveGain[r];

    // The engine's trapezoidal step, for one base-rate period and inverted once here:
    // v' = (1 - M)^-1 ((1 + M) v + source).
    const auto invert = [] (const NetworkStep& n, double& c11, double& c12, double& c21, double& c22) {
        c11 = ((1.0 + n.m11) * (1.0 - n.m22) + n.m12 * n.m21) / n.det;
        c12 = 2.0 * n.m12 / n.det;
        c21 = 2.0 * n.m21 / n.det;
        c22 = ((1.0 + n.m22) * (1.0 - n.m11) + n.m12 * n.m21) / n.det;
    };
    const auto charging = NetworkStep::forStep (period, 1.0 / cp.chargeResistance, cp.dischargeResistance);
    const auto releasing = NetworkStep::forStep (period, 0.0, cp.dischargeResistance);
    invert (charging, rows.cc11[r], rows.cc12[r], rows.cc21[r], rows.cc22[r]);
    invert (releasing, rows.cr11[r], rows.cr12[r], rows.cr21[r], rows.cr22[r]);

    const auto g = period / (cp.chargeResistance * timingCapacitance);
    rows.cs1[r] = (1.0 - charging.m22) * g / charging.det;
    rows.cs2[r] = charging.m21 * g / charging.det;
}

void LoudnessHolder::resetSignalState() noexcept
{
    rows.timingVolts = {};
    rows.reservoirVolts = {};
    rows.limitEnvelope = {};
    rows.peak = {};
    kState = {};
    loudness = 0.0;
}

void LoudnessHolder::retarget (double oldPosition, double newPosition, SideChainState& state) const noexcept
{
    const auto at = [this] (double position) {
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

    countdown = correctionInterval;
    const auto valid = inputPower2 > flushLevel;
    for (std::size_t r = 0; r < (std::size_t) numRows; ++r)
    {
        rows.correctionDb[r] = valid && rows.outputPower2[r] > flushLevel
                                   ? 10.0 * std::log10 (inputPower2 / rows.outputPower2[r])
                                         - staticMakeupDb (rowPosition (r), smoothedPartLevelDb)
                                   : 0.0;
    }
    return true;
}

[[gnu::always_inline]] inline double LoudnessHolder::kWeightedPower (const float* const* channels, int numChannels, int index) noexcept
{
    // Both channels through both stages at once; a missing second channel runs on silence.
    const auto stage = [] (const BiquadCoefficients& k, StereoSample& s0, StereoSample& s1, StereoSample in) {
        const StereoSample y = k.b0 * in + s0;
        s0 = flushed (k.b1 * in - k.a1 * y + s1);
        s1 = flushed (k.b2 * in - k.a2 * y);
        return y;
    };

    const auto x = lanes::finiteOrZero (
        lanes::pair ((double) channels[0][index], numChannels >= 2 ? (double) channels[1][index] : 0.0));
    const auto shelved = stage (kWeighting.shelf, kState[0], kState[1], x);
    const StereoSample y = stage (kWeighting.highPass, kState[2], kState[3], shelved);
    const StereoSample squares = y * y;
    return numChannels >= 2 ? lanes::first (squares) + lanes::second (squares) : lanes::first (squares);
}

void LoudnessHolder::analyse (const float* const* channels, int numChannels, int index,
                              double inputPeak, double limiterGain) noexcept
{
    analyseSideChains (channels, numChannels, index, inputPeak, limiterGain);
    analyseGainLaws();
    analyseCells();
}

// Every lane computes both sides of each choice and keeps one, which gives the same bits as
// branching would, and lets the row loops vectorise.
ZARV_MULTIVERSION
void LoudnessHolder::analyseSideChains (const float* const* channels, int numChannels, int index,
                                        double inputPeak, double limiterGain) noexcept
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
        const auto x = detectorVoltsPerUnit * rows.peak[r];

        const auto drive = std::min (maxSideChainVolts, knee (x - rows.threshold1[r], rows.knee1[r]) * rows.sidechainGain[r]);
        const auto vt = rows.timingVolts[r];
        const auto vr = rows.reservoirVolts[r];
        const auto charging = drive > vt;
        const auto chargedVt = rows.cc11[r] * vt + rows.cc12[r] * vr + rows.cs1[r] * drive;
        const auto chargedVr = rows.cc21[r] * vt + rows.cc22[r] * vr + rows.cs2[r] * drive;
        const auto releasedVt = rows.cr11[r] * vt + rows.cr12[r] * vr;
        const auto releasedVr = rows.cr21[r] * vt + rows.cr22[r] * vr;
        const auto newVt = flushed (charging ? chargedVt : releasedVt);
        rows.timingVolts[r] = newVt;
        rows.reservoirVolts[r] = flushed (charging ? chargedVr : releasedVr);

        const auto target = std::min (maxSideChainVolts, knee (x - rows.threshold2[r], rows.knee2[r]) * limiterGain);
        const auto envelope = rows.limitEnvelope[r];
        const auto rising = envelope + (target - envelope) * shadowAttack;
        const auto falling = flushed (envelope * shadowRelease);
        rows.limitEnvelope[r] = target > envelope ? rising : falling;

        controlVolts[r] = newVt + rows.limitEnvelope[r];
    }
}

ZARV_MULTIVERSION
void LoudnessHolder::analyseGainLaws() noexcept
{
    const auto power = [] (double u) { return fastPow (u, gainLawExponent); };
    for (std::size_t r = 0; r < numLanes; ++r)
        loads[r] = cell.load (controlVolts[r], power);
}

ZARV_MULTIVERSION
void LoudnessHolder::analyseCells() noexcept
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

        const auto power1 = rows.outputPower1[r] + (G * G * untrimmedSum - rows.outputPower1[r]) * pending.slow;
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

double LoudnessHolder::correctionDbAt (double position) const noexcept
{
    const auto [i, f] = segmentFor (position);
    const auto corr = lerp (rows.correctionDb[i], rows.correctionDb[i + 1], f);
    return std::clamp (corr, -maxCorrectionDb, maxCorrectionDb);
}

double LoudnessHolder::rowPowerRatioDb (int row) const noexcept
{
    const auto r = (std::size_t) row;
    if (inputPower2 <= flushLevel || rows.outputPower2[r] <= flushLevel)
        return 0.0;
    return 10.0 * std::log10 (inputPower2 / rows.outputPower2[r]) - 20.0 * std::log10 (currentTrimGain);
}

SideChainState LoudnessHolder::rowState (int row) const noexcept
{
    const auto r = (std::size_t) row;
    return { rows.timingVolts[r], rows.reservoirVolts[r], rows.limitEnvelope[r] };
}
