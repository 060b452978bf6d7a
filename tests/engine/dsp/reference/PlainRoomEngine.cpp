/*
 * Compresses audio with a simulated feedback circuit run at four times the sample rate, while
 * eleven cheaper copies of it, the rows, run at fixed control positions 0, 10 and so on to 100.
 * For each frame, process updates the settings, feeds the rows through analyse, then runs
 * sidechain and cell and applies the output gain. The rows' measured powers become loudness
 * corrections to that gain, and their states shift the live side chain when the position moves.
 * Call prepare before process; it ends in reset, after which the first setControlTarget jumps
 * instead of gliding.
 */
#include "PlainRoomEngine.h"

#include "CircuitParts.h"
#include "FastPower.h"
#include "InputGuard.h"
#include "PortableMath.h"
#include "RoomEngine.h"

#include <algorithm>
#include <cmath>

using namespace circuit;

void PlainRoomEngine::prepare (double sampleRate, int channels)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedChannels = std::clamp (channels, 1, 2);
    subPeriod = 1.0 / (4.0 * rate);
    idleLoad = portable::exp10 (0.2) - 1.0;
    asymmetry = (1.0 + idleLoad) * 0.002 / (0.1 / (1.0 + idleLoad));
    // Time constants of 0.25 ms for the attack and 0.25 s for the release, in quarter-sample steps
    // because sidechain runs four times a frame.
    limiterAttack = 1.0 - portable::exp (-subPeriod / 0.00025);
    limiterRelease = portable::exp (-4.0 * subPeriod);
    // 31.4159 is 2 pi times 5, so the DC blocker's corner stays at 5 Hz at every sample rate.
    dcPole = portable::exp (-31.41592653589793 / rate);
    glideLength = std::max (1, (int) std::lround (0.05 * rate));
    maxCorrectionStepDb = PartLevelLearner::fastestLevelDbPerSecond / rate;
    learner.prepare (rate);

    period = 1.0 / rate;
    // The rows step once a frame, so the limiter's two time constants are worked out again for the
    // full period.
    shadowAttack = 1.0 - portable::exp (-period / 0.00025);
    shadowRelease = portable::exp (-4.0 * period);
    slowCoefficientFinal = period * 0.125;
    fastCoefficientFinal = period / 2.5;
    loudnessCoefficient = 1.0 - portable::exp (-period / 0.05);
    kWeighting = KWeighting::forSampleRate (rate);
    // prepareRow reads idleLoad, period and trimGain, so it has to come after the lines that set
    // the first two.
    for (int r = 0; r < 11; ++r)
        prepareRow (rows[(size_t) r], 10.0 * r);
    inverseTrimPower = 1.0 / (trimGain * trimGain);

    reset();
}

// Clears the signal state and ends a glide at its target. The long-term power averages, their
// window and the rows' corrections are left as they are, so what was measured survives a reset.
void PlainRoomEngine::reset()
{
    for (auto& o : oversamplers)
        o.reset();
    dcPreviousInput = dcPreviousOutput = detector = {};
    sideChain = {};
    position = target;
    remaining = 0;
    initialised = false;
    lastBlockReductionDb = 0.0f;
    pathEmpty = true;
    for (auto& row : rows)
    {
        row.state = {};
        row.peak = 0.0;
    }
    kState = {};
    loudness = 0.0;
    applyControlPoint (controlPointFor (position, learner.smoothedPartLevelDb()));
    // With zero here the next tick refreshes the corrections at once instead of after 32 frames.
    countdown = 0;
    recomputeOutputGain();
}

// Loads the circuit values of one control point. The output gain set here lacks the loudness
// correction, so gainDirty asks process to recompute it.
void PlainRoomEngine::applyControlPoint (const ControlPoint& point)
{
    sidechainGain = point.gainResistance / 10000.0 + 1.0;
    threshold1 = portable::pow (sidechainGain, 0.416);
    chargeConductance = 1.0 / point.chargeResistance;
    dischargeResistance = point.dischargeResistance;
    // Has to precede setInputTrim, which multiplies this value into driveGain.
    driveFromControl = portable::exp10 (point.driveDb / 20.0);
    setInputTrim (point.trimDb);
    outputGain = portable::exp10 (point.outputDb / 20.0);
    outputGainDb = point.outputDb;
    limiterGain = 10001.0;
    gainDirty = true;
    threshold2 = portable::exp10 (0.4) * threshold1;
}

void PlainRoomEngine::setInputTrim (double dB)
{
    if (dB != trimDb)
    {
        trimDb = dB;
        trimGain = gainFromDb (dB); // the engine's law for the trim
        updateRowTrims();
    }
    // Outside the test above, because driveFromControl can change while the trim stays the same.
    driveGain = trimGain * driveFromControl;
}

// Safe to call with the same value for every block: an unchanged target does not restart the
// glide. A new target during a glide starts from the current position and takes the full length
// again.
void PlainRoomEngine::setControlTarget (double value)
{
    const auto v = std::clamp (value, 0.0, 100.0);
    if (! initialised)
    {
        initialised = true;
        position = target = v;
        remaining = 0;
        applyControlPoint (controlPointFor (v, learner.smoothedPartLevelDb()));
    }
    else if (v != target)
    {
        target = v;
        remaining = glideLength;
        // At 48 kHz the glide lasts 2400 frames, so going from 20 to 80 moves the position 0.025 a
        // frame.
        step = (v - position) / glideLength;
    }
}

// Moves the applied correction towards the target by at most one step per call, or straight to it
// while no audio is in the path. Until it arrives, correctionRamping makes process call this every
// frame. Subtracting trimDb takes the input trim back out of the level.
void PlainRoomEngine::recomputeOutputGain()
{
    const auto targetDb = correctionDbAt (position);
    appliedCorrectionDb = pathEmpty
                              ? targetDb
                              : appliedCorrectionDb + std::clamp (targetDb - appliedCorrectionDb,
                                                                  -maxCorrectionStepDb, maxCorrectionStepDb);
    correctionRamping = appliedCorrectionDb != targetDb;
    const auto dB = staticMakeupDb (position, learner.smoothedPartLevelDb()) - trimDb + appliedCorrectionDb;
    if (dB != outputGainDb)
    {
        outputGainDb = dB;
        outputGain = portable::exp10 (dB / 20.0);
    }
}

// Advances two coupled capacitor voltages and the limiter envelope by a quarter sample, and
// returns the load D for cell. Charging is decided from the voltage before the step, which keeps
// the step linear. With positive resistances det stays above 1, so the divisions cannot meet zero.
double PlainRoomEngine::sidechain (double e)
{
    const auto x = e / 0.1;
    const auto drive = std::min (24.0, knee (x - threshold1, 0.329 * threshold1) * sidechainGain);

    // The trapezoidal step, solved by Cramer's rule.
    const auto gc = drive > sideChain.timingVolts ? chargeConductance : 0.0;
    const auto h = subPeriod / 2.0;
    const auto m11 = -h * (gc + 1.0 / dischargeResistance + 1.0 / 6800.0) / 2.2e-6;
    const auto m12 = h / (6800.0 * 2.2e-6);
    const auto m21 = h / (6800.0 * 4.7e-5);
    const auto m22 = -m21;
    const auto vt = sideChain.timingVolts, vr = sideChain.reservoirVolts;
    const auto r1 = (1.0 + m11) * vt + m12 * vr + subPeriod * gc * drive / 2.2e-6;
    const auto r2 = m21 * vt + (1.0 + m22) * vr;
    const auto det = (1.0 - m11) * (1.0 - m22) - m12 * m21;
    sideChain.timingVolts = flushed (((1.0 - m22) * r1 + m12 * r2) / det);
    sideChain.reservoirVolts = flushed ((m21 * r1 + (1.0 - m11) * r2) / det);

    const auto limitTarget = std::min (24.0, knee (x - threshold2, 0.329 * threshold2) * limiterGain);
    if (limitTarget > sideChain.limitEnvelope)
        sideChain.limitEnvelope += (limitTarget - sideChain.limitEnvelope) * limiterAttack;
    else
        sideChain.limitEnvelope = flushed (sideChain.limitEnvelope * limiterRelease);

    const auto c = sideChain.timingVolts + sideChain.limitEnvelope;
    // At rest this gives idleLoad; a control voltage of 0.958 doubles it.
    return c > 0.0 ? idleLoad * (1.0 + portable::pow (c / 0.958, 1.062)) : idleLoad;
}

// Solves x = (1 + D) y - asymmetry y² for the smaller root, written with the square root in the
// denominator so that small x loses no precision. Above W the curve goes on as a line of slope
// one. Both pieces give D / (2 asymmetry) at W with the same slope, and up to W the radicand is at
// least 1.
double PlainRoomEngine::cell (double x, double D) const
{
    const auto V = D * D / (4.0 * asymmetry);
    const auto W = D / (2.0 * asymmetry) + V;
    if (x <= W)
        return 2.0 * x / ((1.0 + D) + std::sqrt ((1.0 + D) * (1.0 + D) - 4.0 * asymmetry * x));
    return x - V;
}

// Works in place on at most the prepared number of channels and leaves further ones untouched. A
// null array or an empty block changes nothing, not even the reduction last reported.
void PlainRoomEngine::process (float* const* channels, int numChannels, int numSamples)
{
    const auto ch = std::min (numChannels, preparedChannels);
    if (channels == nullptr || ch < 1 || numSamples < 1)
        return;

    const auto restGain = 1.0 + idleLoad;
    float runningMaxDb = 0.0f;
    if (pathEmpty)
    {
        // The gain is read back with a delay, so the first frames need valid entries that were
        // never written one by one.
        outputGainRing.fill (outputGain);
        pathEmpty = false;
    }
    for (int s = 0; s < numSamples; ++s)
    {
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
            const auto old = position;
            --remaining;
            changed = true;
            // The last step lands on the target itself, so rounding from the repeated additions
            // does not remain.
            position = remaining == 0 ? target : position + step;
            retarget (old, position);
            applyControlPoint (controlPointFor (position, learner.smoothedPartLevelDb()));
        }
        // tick stands first because || stops at the first true term, and its countdown must
        // advance on every frame.
        if (tick() || changed || correctionRamping)
            recomputeOutputGain();

        std::array<std::array<double, 4>, 2> u;
        double peak = 0.0;
        for (int c = 0; c < ch; ++c)
        {
            u[(size_t) c] = oversamplers[(size_t) c].upsample ((double) channels[c][s] * driveGain);
            for (auto sub : u[(size_t) c])
                peak = std::max (peak, std::abs (sub));
        }
        // Has to run before the output overwrites channels[c][s]. Dividing by driveGain gives the
        // rows the oversampled peak without the live drive, since each applies its own.
        analyse (channels, ch, s, peak / driveGain);

        auto D = idleLoad;
        for (size_t i = 0; i < 4; ++i)
        {
            // The louder channel sets one D for both, so they are turned down alike. The detector
            // holds the output of the previous quarter sample, which closes the feedback loop
            // without solving for it.
            const auto e = ch >= 2 ? std::max (detector[0], detector[1]) : detector[0];
            D = sidechain (e);
            for (size_t c = 0; c < (size_t) ch; ++c)
            {
                const auto y = restGain * cell (u[c][i], D);
                u[c][i] = y;
                detector[c] = std::abs (y);
            }
        }
        // Zero at idleLoad; a D of twice that reads about 2.7 dB.
        const auto reductionDb = 20.0 * portable::log10 ((1.0 + D) / restGain);

        // The output gain reaches the output as late as the input it compensates.
        outputGainRing[outputGainIndex % outputGainRing.size()] = outputGain;
        const auto alignedOutputGain =
            outputGainRing[(outputGainIndex - (unsigned) RoomEngine::pathDelaySamples) %
                           outputGainRing.size()];
        ++outputGainIndex;

        for (size_t c = 0; c < (size_t) ch; ++c)
        {
            const auto z = oversamplers[c].downsample (u[c][0], u[c][1], u[c][2], u[c][3]);
            // The blocker works ahead of the output gain, so gain changes do not disturb its
            // state.
            const auto out = z - dcPreviousInput[c] + dcPole * dcPreviousOutput[c];
            dcPreviousInput[c] = z;
            dcPreviousOutput[c] = flushed (out);
            channels[c][s] = inputguard::boundedOutput (out * alignedOutputGain);
        }
        runningMaxDb = std::max (runningMaxDb, (float) reductionDb);
    }
    lastBlockReductionDb = runningMaxDb;
}

// Folds the trapezoidal step of sidechain into constant matrices, one for charging and one for
// release, so that stepRow needs no division there. The control point is taken at a fixed -24, so
// a row does not follow the learned level; just its trim is updated later.
void PlainRoomEngine::prepareRow (Row& row, double rowPosition)
{
    const auto cp = controlPointFor (rowPosition, -24.0);
    row.sidechainGain = cp.gainResistance / 10000.0 + 1.0;
    row.threshold1 = portable::pow (row.sidechainGain, 0.416);
    row.threshold2 = row.threshold1 * portable::exp10 (0.4);
    row.knee1 = 0.329 * row.threshold1;
    row.knee2 = 0.329 * row.threshold2;
    row.driveFromControl = portable::exp10 (cp.driveDb / 20.0);
    row.driveGain = row.driveFromControl * trimGain;
    row.outputScale = (1.0 + idleLoad) * row.driveGain;

    const auto h = period / 2.0;
    const auto m12 = h / (6800.0 * 2.2e-6);
    const auto m21 = h / (6800.0 * 4.7e-5);
    const auto m22 = -m21;
    const auto chargingM11 =
        -h * (1.0 / cp.chargeResistance + 1.0 / cp.dischargeResistance + 1.0 / 6800.0) / 2.2e-6;
    const auto releaseM11 = -h * (1.0 / cp.dischargeResistance + 1.0 / 6800.0) / 2.2e-6;
    const auto chargingDet = (1.0 - chargingM11) * (1.0 - m22) - m12 * m21;
    const auto releaseDet = (1.0 - releaseM11) * (1.0 - m22) - m12 * m21;

    row.cc11 = ((1.0 + chargingM11) * (1.0 - m22) + m12 * m21) / chargingDet;
    // The full product is (1 - m22) m12 + m12 (1 + m22), which reduces to 2 m12.
    row.cc12 = 2.0 * m12 / chargingDet;
    row.cc21 = 2.0 * m21 / chargingDet;
    row.cc22 = ((1.0 + m22) * (1.0 - chargingM11) + m12 * m21) / chargingDet;
    row.cr11 = ((1.0 + releaseM11) * (1.0 - m22) + m12 * m21) / releaseDet;
    row.cr12 = 2.0 * m12 / releaseDet;
    row.cr21 = 2.0 * m21 / releaseDet;
    row.cr22 = ((1.0 + m22) * (1.0 - releaseM11) + m12 * m21) / releaseDet;

    // The charging source term; release has none, as nothing flows in then.
    const auto g = period / (cp.chargeResistance * 2.2e-6);
    row.cs1 = (1.0 - m22) * g / chargingDet;
    row.cs2 = m21 * g / chargingDet;
}

void PlainRoomEngine::updateRowTrims()
{
    for (auto& row : rows)
    {
        row.driveGain = row.driveFromControl * trimGain;
        row.outputScale = (1.0 + idleLoad) * row.driveGain;
    }
    inverseTrimPower = 1.0 / (trimGain * trimGain);
}

// Shifts the live side chain by the difference between the rows' states at the two positions, so
// it moves to roughly where it would have been at the new setting. If the timing voltage is 2 in
// row 3 and 3 in row 4, going from 30 to 35 adds 0.5. The floor at zero keeps the shift from
// making a voltage negative.
void PlainRoomEngine::retarget (double oldPosition, double newPosition)
{
    const auto at = [this] (double p, double SideChainState::*field)
    {
        p = std::clamp (p, 0.0, 100.0);
        // Finds the segment below p: 35 gives i = 3 and f = 0.5, while 30 gives i = 2 and f = 1,
        // which is row 3 exactly. Stopping at 9 keeps i + 1 within the rows at 100.
        int i = 9;
        while (i > 0 && p <= 10.0 * i)
            --i;
        const auto f = (p - 10.0 * i) / 10.0;
        const auto a = rows[(size_t) i].state.*field, b = rows[(size_t) i + 1].state.*field;
        return a + (b - a) * f;
    };
    for (auto field :
         { &SideChainState::timingVolts, &SideChainState::reservoirVolts, &SideChainState::limitEnvelope })
        sideChain.*field =
            std::max (0.0, sideChain.*field + at (newPosition, field) - at (oldPosition, field));
}

// Refreshes the corrections every 32 frames and returns true when it did. A row's correction is
// the gain that brings its output power to the input's, less the static makeup: powers of 0.01 in
// and 0.04 out need -6 dB, so a makeup of -5 leaves -1. It stays 0 until both powers are
// measurable, which also guards the division and the logarithm.
bool PlainRoomEngine::tick()
{
    if (--countdown > 0)
        return false;
    countdown = 32;
    for (int r = 0; r < 11; ++r)
    {
        auto& row = rows[(size_t) r];
        row.correctionDb = inputPower2 > 1e-30 && row.outputPower2 > 1e-30
                               ? 10.0 * portable::log10 (inputPower2 / row.outputPower2) -
                                     staticMakeupDb (10.0 * r, learner.smoothedPartLevelDb())
                               : 0.0;
    }
    return true;
}

double PlainRoomEngine::correctionDbAt (double p) const
{
    p = std::clamp (p, 0.0, 100.0);
    int i = 9;
    while (i > 0 && p <= 10.0 * i)
        --i;
    const auto f = (p - 10.0 * i) / 10.0;
    const auto a = rows[(size_t) i].correctionDb, b = rows[(size_t) i + 1].correctionDb;
    return std::clamp (a + (b - a) * f, -12.0, 12.0);
}

void PlainRoomEngine::analyse (const float* const* channels, int numChannels, int index, double inputPeak)
{
    if (! std::isfinite (inputPeak))
        inputPeak = 0.0;

    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        auto x = (double) channels[c][index];
        if (! std::isfinite (x))
            x = 0.0;
        auto& st = kState[(size_t) c];
        const auto& k1 = kWeighting.shelf;
        const auto y1 = k1.b0 * x + st[0];
        st[0] = flushed (k1.b1 * x - k1.a1 * y1 + st[1]);
        st[1] = flushed (k1.b2 * x - k1.a2 * y1);
        const auto& k2 = kWeighting.highPass;
        const auto y2 = k2.b0 * y1 + st[2];
        st[2] = flushed (k2.b1 * y1 - k2.a1 * y2 + st[3]);
        st[3] = flushed (k2.b2 * y1 - k2.a2 * y2);
        sum += y2 * y2;
    }

    loudness += (sum / numChannels - loudness) * loudnessCoefficient;
    // Quiet passages freeze the power averages and the window, but the rows' circuits keep running
    // so their states stay current.
    const auto open = loudness > 1e-6;
    const auto settling = window < 8.0;
    // While settling, the averaging time equals the window, which grows by half a second per
    // second of open signal. At its end of 8 the fast time is 0.3125 * 8 = 2.5, so both
    // coefficients meet their final values without a jump.
    const auto slow = settling ? period / window : slowCoefficientFinal;
    const auto fast = settling ? period / (0.3125 * window) : fastCoefficientFinal;

    // The rows' powers are kept as if untrimmed, so that a trim change is compensated at once.
    const auto untrimmedSum = sum * inverseTrimPower;
    for (auto& row : rows)
        stepRow (row, inputPeak, untrimmedSum, open, slow, fast);

    if (open)
    {
        // Same coefficients and order as in stepRow; otherwise the ratio taken in tick would
        // include a difference in smoothing.
        inputPower1 += (sum - inputPower1) * slow;
        inputPower2 += (inputPower1 - inputPower2) * fast;
        if (settling)
            window = std::min (window + 0.5 * period, 8.0);
    }
}

// One full-rate step of sidechain and cell for a row, tracking just the peak. The side chain hears
// row.peak from the previous frame, as the live one hears its detector.
void PlainRoomEngine::stepRow (Row& row, double inputPeak, double sum, bool open, double slow, double fast)
{
    auto& st = row.state;
    const auto x = 10.0 * row.peak;
    const auto drive = std::min (24.0, knee (x - row.threshold1, row.knee1) * row.sidechainGain);
    const auto vt = st.timingVolts, vr = st.reservoirVolts;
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

    const auto limitTarget = std::min (24.0, knee (x - row.threshold2, row.knee2) * limiterGain);
    if (limitTarget > st.limitEnvelope)
        st.limitEnvelope += (limitTarget - st.limitEnvelope) * shadowAttack;
    else
        st.limitEnvelope = flushed (st.limitEnvelope * shadowRelease);

    const auto c = st.timingVolts + st.limitEnvelope;
    const auto D = c > 0.0 ? idleLoad * (1.0 + fastPow (c / 0.958, 1.062)) : idleLoad;

    const auto A = inputPeak * row.driveGain;
    const auto V = D * D * (0.25 / asymmetry);
    const auto W = D * (0.5 / asymmetry) + V;
    // cell divided by its input, times the row's scale. The first branch needs A > W > 0, so it
    // never divides by zero; silence takes the second and gives outputScale / (1 + D).
    const auto G =
        A > W ? (1.0 - V / A) * row.outputScale
              : 2.0 * row.outputScale / (std::sqrt ((1.0 + D) * (1.0 + D) - 4.0 * asymmetry * A) + (1.0 + D));
    row.peak = G * inputPeak;
    if (open)
    {
        // The gain found for the peak is applied to the weighted power, squared because sum is a
        // power.
        row.outputPower1 += (G * G * sum - row.outputPower1) * slow;
        row.outputPower2 += (row.outputPower1 - row.outputPower2) * fast;
    }
}
