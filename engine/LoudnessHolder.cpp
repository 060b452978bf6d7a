/*
 * Estimates how much a set of control positions would each change the loudness of the running
 * signal, so that a level correction can be read for any position between them. Each row is a
 * shadow compressor with its own side-chain state, fed the same input peak in analyse, which also
 * averages the K-weighted input power and the row's output power. Every 32nd call of tick turns
 * those averages into corrections, which correctionDbAt interpolates. The rows' states also let
 * retarget move a side chain to a new position. Call prepare first, since the coefficients come
 * from the sample rate.
 */
#include "LoudnessHolder.h"

#include "CircuitParts.h"
#include "ControlMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using namespace circuit;

// The final coefficients in prepare are this window written out: period * 0.125 is period / 8, and
// 2.5 is 0.3125 * 8. Change them together, or the averaging speed jumps when the window is full.
constexpr double finalWindowSeconds = 8.0;
constexpr int correctionInterval = 32;

// The spacing of 10 is repeated in segmentFor, and the two must agree.
double rowPosition (int row) noexcept
{
    return 10.0 * row;
}

struct Segment
{
    int index;
    double fraction;
};

// The row pair that brackets a position and how far between them it lies.
Segment segmentFor (double position) noexcept
{
    // Positions beyond the ends take the end rows. 37 gives index 3 and fraction 0.7; exactly 30
    // gives index 2 and fraction 1, so index + 1 is a valid row even at 100.
    const auto p = std::clamp (position, 0.0, 100.0);
    int i = LoudnessHolder::numRows - 2;
    for (int candidate = 0; candidate < LoudnessHolder::numRows - 1; ++candidate)
    {
        if (p <= 10.0 * (candidate + 1))
        {
            i = candidate;
            break;
        }
    }
    return { i, (p - 10.0 * i) / 10.0 };
}

double lerp (double a, double b, double f) noexcept
{
    return a + (b - a) * f;
}
} // namespace

// Splits u into exponent and mantissa, takes log2 by a series, multiplies by the exponent and
// rebuilds the power of two from bits. u must be positive and normal: zero has no usable exponent
// field here, so callers have to test for it.
double fastPow (double u, double exponent) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &u, sizeof bits);
    auto e = (int) ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
    double m;
    std::memcpy (&m, &bits, sizeof m);

    // Halving a large mantissa keeps m near 1, where the series in s is accurate. For u = 6 the
    // mantissa 1.5 becomes 0.75 and e goes from 2 to 3; 0.75 * 8 is still 6.
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        e += 1;
    }

    const auto s = (m - 1.0) / (m + 1.0);
    const auto z = s * s;
    const auto log2u = s * (2.8853900817779268 + z * (0.9617966939259756 + z * (0.5770780163555854 + z * (0.4121985831111324 + z * 0.3205988979753252)))) + e;

    const auto y = std::clamp (exponent * log2u, -1000.0, 1000.0);
    // Rounding down keeps f in 0..1 for negative powers too: -1.25 splits into n = -2 and f =
    // 0.75. The polynomial covers 2^f, and n goes straight into the exponent bits; the clamp above
    // keeps it within what they can hold.
    const auto n = std::floor (y);
    const auto f = y - n;

    const auto fraction = 1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.0555041086648216 + f * (0.0096181291076285 + f * (0.0013333558146428 + f * (0.0001540353039338 + f * (1.5252733804e-05 + f * 1.321548679e-06)))))));

    const auto exponentBits = (std::uint64_t) ((int) n + 1023) << 52;
    double twoToN;
    std::memcpy (&twoToN, &exponentBits, sizeof twoToN);
    return twoToN * fraction;
}

// Builds both filters by the bilinear transform. The tan() prewarps the corner so that it stays in
// place at any sample rate. The shelf has gain 1 at DC and Vh, about 1.585 or 4 dB, at the top of
// the band.
KWeighting KWeighting::forSampleRate (double sampleRate) noexcept
{
    KWeighting k;

    {
        const auto K = std::tan (5284.078578647628 / sampleRate);
        const auto Vh = std::pow (10.0, 0.19999219269866736);
        const auto Vb = std::pow (Vh, 0.4996667741545416);
        const auto Q = 0.7071752369554196;
        const auto a0 = 1.0 + K / Q + K * K;
        k.shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        k.shelf.b1 = 2.0 * (K * K - Vh) / a0;
        k.shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        k.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        k.shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    {
        const auto K = std::tan (119.8061151453059 / sampleRate);
        const auto Q = 0.5003270373238773;
        const auto a0 = 1.0 + K / Q + K * K;
        k.highPass.b0 = 1.0; // the standard leaves the high-pass numerator unnormalised
        k.highPass.b1 = -2.0;
        k.highPass.b2 = 1.0;
        k.highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        k.highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }

    return k;
}

void LoudnessHolder::prepare (double sampleRate, CellConstants cell, double trimGain)
{
    period = 1.0 / sampleRate;
    shadowAttack = 1.0 - std::exp (-period / 0.00025);
    shadowRelease = std::exp (-4.0 * period);
    slowCoefficientFinal = period * 0.125;
    fastCoefficientFinal = period / 2.5;
    loudnessCoefficient = 1.0 - std::exp (-period / 0.05);
    // Mean square power, so the gate sits at -60 dB.
    gateLevel = 1e-6;
    cellConstants = cell;
    kWeighting = KWeighting::forSampleRate (sampleRate);

    for (int r = 0; r < numRows; ++r)
        prepareRow (rows[(size_t) r], rowPosition (r), trimGain);
    setTrim (trimGain);
}

void LoudnessHolder::setTrim (double trimGain) noexcept
{
    // For a trim gain of 2 this is 0.25 and trimDb is about 6.02. The gain must be above zero.
    inverseTrimPower = 1.0 / (trimGain * trimGain);
    trimDb = 20.0 * std::log10 (trimGain);
}

void LoudnessHolder::prepareRow (Row& row, double position, double trimGain) const
{
    const auto cp = controlPointFor (position, -24.0);
    row.sidechainGain = cp.gainResistance / 10000.0 + 1.0;
    row.threshold1 = std::pow (row.sidechainGain, 0.416);
    row.threshold2 = row.threshold1 * std::pow (10.0, 0.4);
    row.knee1 = kneeWidth * row.threshold1;
    row.knee2 = kneeWidth * row.threshold2;
    row.driveFromControl = std::pow (10.0, cp.driveDb / 20.0);
    row.driveGain = row.driveFromControl * trimGain;
    // At rest the cell divides by 1 + idleLoad, so this factor makes a quiet signal's gain exactly
    // driveGain.
    row.outputScale = (1.0 + cellConstants.idleLoad) * row.driveGain;

    // The side chain's trapezoidal step for one base-rate period, inverted once here.
    const auto h = period / 2.0;
    const auto m12 = h / (linkResistance * timingCapacitance);
    const auto m21 = h / (linkResistance * reservoirCapacitance);
    const auto m22 = -m21;

    // Solves the two-capacitor step as inverse (I - M) times (I + M), with M the half-step matrix.
    // With positive resistances det stays above zero. It is returned because the drive term needs
    // the same inverse.
    const auto update = [&] (double m11, double& c11, double& c12, double& c21, double& c22) {
        const auto det = (1.0 - m11) * (1.0 - m22) - m12 * m21;
        c11 = ((1.0 + m11) * (1.0 - m22) + m12 * m21) / det;
        c12 = 2.0 * m12 / det;
        c21 = 2.0 * m21 / det;
        c22 = ((1.0 + m22) * (1.0 - m11) + m12 * m21) / det;
        return det;
    };

    const auto releaseLoad = 1.0 / cp.dischargeResistance + 1.0 / linkResistance;
    // Charging adds the charge resistor to the load that drains the timing node in both modes, so
    // each mode needs its own matrix.
    const auto chargingM11 = -h * (1.0 / cp.chargeResistance + releaseLoad) / timingCapacitance;
    const auto releaseM11 = -h * releaseLoad / timingCapacitance;

    const auto chargingDet = update (chargingM11, row.cc11, row.cc12, row.cc21, row.cc22);
    update (releaseM11, row.cr11, row.cr12, row.cr21, row.cr22);

    // The drive is held for a whole step, hence period and not h. It enters at the timing node
    // only and reaches the reservoir through m21.
    const auto g = period / (cp.chargeResistance * timingCapacitance);
    row.cs1 = (1.0 - m22) * g / chargingDet;
    row.cs2 = m21 * g / chargingDet;
}

// Clears the filters and side chains but keeps the power averages, the window and the corrections,
// so what was learned about the loudness survives.
void LoudnessHolder::resetSignalState() noexcept
{
    for (auto& row : rows)
    {
        row.state = {};
        row.peak = 0.0;
    }
    for (auto& channel : kState)
        channel = {};
    loudness = 0.0;
}

// Recomputes only what depends on the trim, by the same formulas as prepareRow, and leaves the
// running states alone.
void LoudnessHolder::updateTrim (double trimGain) noexcept
{
    for (auto& row : rows)
    {
        row.driveGain = row.driveFromControl * trimGain;
        row.outputScale = (1.0 + cellConstants.idleLoad) * row.driveGain;
    }
    setTrim (trimGain);
}

void LoudnessHolder::retarget (double oldPosition, double newPosition, SideChainState& state) const noexcept
{
    const auto at = [this] (double position) {
        const auto [i, f] = segmentFor (position);
        const auto& a = rows[(size_t) i].state;
        const auto& b = rows[(size_t) i + 1].state;
        return SideChainState { lerp (a.timingVolts, b.timingVolts, f),
                                lerp (a.reservoirVolts, b.reservoirVolts, f),
                                lerp (a.limitEnvelope, b.limitEnvelope, f) };
    };

    // Adds the difference between the shadow states at the two positions, so the caller's own
    // deviation from them is kept. With 3.0 V live and shadows of 2.0 V and 2.5 V, the result is
    // 3.5 V. Volts cannot go below zero.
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
    for (int r = 0; r < numRows; ++r)
    {
        auto& row = rows[(size_t) r];
        // The correction is what the static makeup leaves over: an input power four times the
        // output is 6.02 dB, and a makeup of 5 dB leaves 1.02 dB. Until both averages hold real
        // power it is 0, which also keeps the logarithm off zero.
        row.correctionDb = valid && row.outputPower2 > flushLevel
                               ? 10.0 * std::log10 (inputPower2 / row.outputPower2)
                                     - staticMakeupDb (rowPosition (r), smoothedPartLevelDb)
                               : 0.0;
    }
    return true;
}

double LoudnessHolder::kWeight (int channel, double x) noexcept
{
    const auto stage = [] (const BiquadCoefficients& k, BiquadState& s, double in) {
        const auto y = k.b0 * in + s.s0;
        // Tiny states are stored as 0, so a decaying tail does not leave the recursion running on
        // denormals.
        s.s0 = flushed (k.b1 * in - k.a1 * y + s.s1);
        s.s1 = flushed (k.b2 * in - k.a2 * y);
        return y;
    };

    auto& state = kState[(size_t) channel];
    const auto shelved = stage (kWeighting.shelf, state[0], x);
    return stage (kWeighting.highPass, state[1], shelved);
}

void LoudnessHolder::analyse (const float* const* channels, int numChannels, int index,
                              double inputPeak, double limiterGain) noexcept
{
    if (! std::isfinite (inputPeak))
        inputPeak = 0.0;

    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        auto x = (double) channels[c][index];
        // A NaN or infinity would stay in the recursive filter states and averages, so it counts
        // as silence.
        if (! std::isfinite (x))
            x = 0.0;
        const auto y = kWeight (c, x);
        sum += y * y;
    }

    loudness += (sum / numChannels - loudness) * loudnessCoefficient;
    const auto open = loudness > gateLevel;

    const auto settling = window < finalWindowSeconds;
    // While settling, the averages use a short window that grows with the signal, so early
    // corrections are quick. At a window of 2 s, slow is period / 2 and fast is period / 0.625.
    const auto slow = settling ? period / window : slowCoefficientFinal;
    const auto fast = settling ? period / (0.3125 * window) : fastCoefficientFinal;

    // A row's gain already contains the trim through driveGain, so the trim's power is divided out
    // here to avoid counting it twice.
    const auto untrimmedSum = sum * inverseTrimPower;
    for (auto& row : rows)
        stepRow (row, inputPeak, limiterGain, untrimmedSum, open, slow, fast);

    // Below the gate the averages and the window stand still, so pauses do not wash out the
    // measurement, though the side chains go on releasing. Input and rows use the same
    // coefficients, which keeps their ratio meaningful.
    if (open)
    {
        inputPower1 += (sum - inputPower1) * slow;
        inputPower2 += (inputPower1 - inputPower2) * fast;
        if (settling)
            window = std::min (window + 0.5 * period, finalWindowSeconds);
    }
}

void LoudnessHolder::stepRow (Row& row, double inputPeak, double limiterGain, double untrimmedSum,
                              bool open, double slow, double fast) const noexcept
{
    auto& st = row.state;
    // Feedback detection: this is the row's output peak from the previous sample, since the
    // present one depends on the gain worked out below.
    const auto x = 10.0 * row.peak;

    // With a sidechainGain of 2, threshold1 is about 1.334 and knee1 about 0.439. At x equal to
    // the threshold the knee gives a quarter of its width, so the drive is about 0.22 V.
    const auto drive = std::min (maxSideChainVolts, knee (x - row.threshold1, row.knee1) * row.sidechainGain);
    const auto vt = st.timingVolts;
    const auto vr = st.reservoirVolts;
    if (drive > vt)
    {
        st.timingVolts = flushed (row.cc11 * vt + row.cc12 * vr + row.cs1 * drive);
        st.reservoirVolts = flushed (row.cc21 * vt + row.cc22 * vr + row.cs2 * drive);
    }
    else
    {
        st.timingVolts = flushed (row.cr11 * vt + row.cr12 * vr);
        st.reservoirVolts = flushed (row.cr21 * vt + row.cr22 * vr);
    }

    const auto target = std::min (maxSideChainVolts, knee (x - row.threshold2, row.knee2) * limiterGain);
    if (target > st.limitEnvelope)
        st.limitEnvelope += (target - st.limitEnvelope) * shadowAttack;
    else
        st.limitEnvelope = flushed (st.limitEnvelope * shadowRelease);

    const auto k = cellConstants.idleLoad;
    const auto S = cellConstants.asymmetry;
    const auto c = st.timingVolts + st.limitEnvelope;
    // The test keeps zero away from fastPow; without control voltage the load is just k.
    const auto D = c > 0.0 ? k * (1.0 + fastPow (c / gainLawScale, gainLawExponent)) : k;

    // The engine's cell evaluated at the peak, as a gain.
    const auto A = inputPeak * row.driveGain;
    const auto V = D * D * (0.25 / S);
    const auto W = D * (0.5 / S) + V;
    // Above W the cell only loses the constant V; below it the gain solves a quadratic. The two
    // meet at A = W: with D = 1 and S = 0.25, V is 1, W is 3 and both give 2/3 of outputScale.
    // Below W the root's argument stays at 1 or more, and this form of the solution also works at
    // A = 0.
    const auto G = A > W ? (1.0 - V / A) * row.outputScale
                         : 2.0 * row.outputScale / (std::sqrt ((1.0 + D) * (1.0 + D) - 4.0 * S * A) + (1.0 + D));
    row.peak = G * inputPeak;

    if (open)
    {
        // The squared gain scales the weighted input power, which spares a K-weighting filter per
        // row.
        row.outputPower1 += (G * G * untrimmedSum - row.outputPower1) * slow;
        row.outputPower2 += (row.outputPower1 - row.outputPower2) * fast;
    }
}

double LoudnessHolder::correctionDbAt (double position) const noexcept
{
    const auto [i, f] = segmentFor (position);
    // With 1 dB at row 3 and 2 dB at row 4, position 37 gives 1.7 dB. The limit applies after
    // interpolation, so a row itself may hold more.
    const auto corr = lerp (rows[(size_t) i].correctionDb, rows[(size_t) i + 1].correctionDb, f);
    return std::clamp (corr, -maxCorrectionDb, maxCorrectionDb);
}

double LoudnessHolder::rowPowerRatioDb (int row) const noexcept
{
    const auto& r = rows[(size_t) row];
    if (inputPower2 <= flushLevel || r.outputPower2 <= flushLevel)
        return 0.0;
    // The averaged input power includes the trim, so subtracting trimDb refers the ratio to the
    // untrimmed input.
    return 10.0 * std::log10 (inputPower2 / r.outputPower2) - trimDb;
}

SideChainState LoudnessHolder::rowState (int row) const noexcept
{
    return rows[(size_t) row].state;
}
