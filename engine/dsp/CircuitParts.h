#pragma once

#include "PortableMath.h"

#include <cmath>

/** The circuit's component values and laws, used alike by the engine's side chain, its shadow
    copies in the loudness holder and the control mapping. Resistances in ohms, capacitances in
    farads, times in seconds, side-chain quantities in the circuit's volts. */
namespace circuit
{
constexpr double timingCapacitance = 2.2e-6;    // C1, the node of the control voltage Vt
constexpr double reservoirCapacitance = 4.7e-5; // C2, the node of Vr
constexpr double linkResistance = 6800.0;
constexpr double sidechainInputResistance = 10000.0; // the gain resistance's partner
constexpr double thresholdExponent = 0.416;
constexpr double fixedLimiterGain = 10001.0; // the value every control point gives limiterGain
constexpr double limiterAttackSeconds = 0.00025;
constexpr double limiterReleasePerSecond = 4.0;            // a 0.25 s release
constexpr double detectorVoltsPerUnit = 10.0;              // side-chain volts per unit of cell output
constexpr double maxSideChainVolts = 24.0;                 // the drive and limiter targets saturate here
constexpr double kneeWidth = 0.329;                        // of the threshold
constexpr double gainLawScale = 0.958;                     // volts at which the gain law's load doubles k
constexpr double log2GainLawScale = -0.061902438925906855; // log2 (0.958)
constexpr double gainLawExponent = 1.062;
constexpr double flushLevel = 1e-30; // states below this are stored as 0

inline double flushed (double x) noexcept
{
    return std::abs (x) < flushLevel ? 0.0 : x;
}

/** Soft knee of half-width `width` around 0: 0 below, quadratic inside, the identity above.
    Branches rather than selects: in the serial chain a predicted branch skips the division's
    latency, and in a vectorised loop the compiler turns them into selects anyway. */
inline double knee (double v, double width) noexcept
{
    if (v <= -width)
        return 0.0;
    if (v < width)
        return (v + width) * (v + width) / (4.0 * width);
    return v;
}

inline double sidechainGainFor (double gainResistance) noexcept
{
    return gainResistance / sidechainInputResistance + 1.0;
}

/** The timing network's threshold for a side-chain gain; the limiter's lies 8 dB above it. */
inline double threshold1For (double sidechainGain) noexcept
{
    return portable::pow (sidechainGain, thresholdExponent);
}

inline double threshold2For (double threshold1) noexcept
{
    return portable::exp10 (0.4) * threshold1;
}

/** The fast limiter's envelope coefficients for one step of the given length. */
inline double limiterAttackFor (double stepSeconds) noexcept
{
    return 1.0 - portable::exp (-stepSeconds / limiterAttackSeconds);
}

inline double limiterReleaseFor (double stepSeconds) noexcept
{
    return portable::exp (-limiterReleasePerSecond * stepSeconds);
}

/** The network's step with (1 - M) inverted in advance: v' = C v + drive * (s1, s2), the source
    zero while the diode is off. */
struct SolvedStep
{
    double c11 = 1.0, c12 = 0.0, c21 = 0.0, c22 = 1.0;
    double s1 = 0.0, s2 = 0.0;
};

/** The two-capacitor timing network's trapezoidal step of a given length with the drive held:
    (1 - M) v' = (1 + M) v + source, with M = [m11 m12; m21 m22] and det the determinant of
    1 - M. `chargeConductance` is 0 while the diode is off. */
struct NetworkStep
{
    double m11 = 0.0, m12 = 0.0, m21 = 0.0, m22 = 0.0, det = 1.0;
    double sourceGain = 0.0; // the source per volt of drive: step * chargeConductance / C1

    /** v' = (1 - M)^-1 ((1 + M) v + source), the inverse found once: within a few roundings of
        solving the step by Cramer's rule each time, with no division left in it. */
    SolvedStep solved() const noexcept
    {
        SolvedStep s;
        s.c11 = ((1.0 + m11) * (1.0 - m22) + m12 * m21) / det;
        s.c12 = 2.0 * m12 / det;
        s.c21 = 2.0 * m21 / det;
        s.c22 = ((1.0 + m22) * (1.0 - m11) + m12 * m21) / det;
        s.s1 = (1.0 - m22) * sourceGain / det;
        s.s2 = m21 * sourceGain / det;
        return s;
    }

    static NetworkStep forStep (double stepSeconds, double chargeConductance,
                                double dischargeResistance) noexcept
    {
        const auto h = stepSeconds / 2.0;
        NetworkStep n;
        n.m12 = h / (linkResistance * timingCapacitance);
        n.m21 = h / (linkResistance * reservoirCapacitance);
        n.m22 = -n.m21;
        n.m11 =
            -h * (chargeConductance + 1.0 / dischargeResistance + 1.0 / linkResistance) / timingCapacitance;
        n.det = (1.0 - n.m11) * (1.0 - n.m22) - n.m12 * n.m21;
        n.sourceGain = stepSeconds * chargeConductance / timingCapacitance;
        return n;
    }
};

/** The variable-gain cell: its output X is the smaller root of S X^2 - (1 + D) X + x = 0 for a
    load D, continued by the line X = x - V of slope 1 beyond the bend W where the root's slope
    reaches 1. The caller multiplies by 1 + k, so that the cell at rest (D = k) passes small
    signals at unity gain. */
struct Cell
{
    double idleLoad = 0.0;  // k
    double asymmetry = 0.0; // S
    double quarterOverAsymmetry = 0.0, halfOverAsymmetry = 0.0;

    static Cell standard() noexcept
    {
        Cell cell;
        cell.idleLoad = portable::exp10 (0.2) - 1.0; // +4 dB of rest gain
        cell.asymmetry = (1.0 + cell.idleLoad) * 0.002 / (0.1 / (1.0 + cell.idleLoad));
        cell.quarterOverAsymmetry = 0.25 / cell.asymmetry;
        cell.halfOverAsymmetry = 0.5 / cell.asymmetry;
        return cell;
    }

    double restGain() const noexcept { return 1.0 + idleLoad; }

    /** The load the control voltage c puts on the cell; `powerOfVolts` is
        pow (c / gainLawScale, gainLawExponent). */
    template <typename Power> double load (double c, Power powerOfVolts) const noexcept
    {
        const auto loaded = idleLoad * (1.0 + powerOfVolts (c));
        return c > 0.0 ? loaded : idleLoad;
    }

    double lineOffset (double D) const noexcept { return D * D * quarterOverAsymmetry; }  // V
    double bend (double D, double V) const noexcept { return D * halfOverAsymmetry + V; } // W

    /** The smaller root itself, ((1 + D) - sqrt ((1 + D)^2 - 4 S x)) / (2S), with no division:
        a shorter serial path than 2x over the denominator below. For small x the difference
        cancels to an absolute error of a few 1e-15, far below anything audible, where the
        quotient would keep its relative precision. */
    template <typename Sample, typename SquareRoot>
    Sample smallerRoot (Sample x, double D, SquareRoot squareRoot) const noexcept
    {
        return ((1.0 + D) - squareRoot ((1.0 + D) * (1.0 + D) - 4.0 * asymmetry * x)) * halfOverAsymmetry;
    }

    /** sqrt ((1 + D)^2 - 4 S x), of the root's denominator (1 + D) + sqrt (...): the smaller root
        is 2x over that. */
    template <typename Sample, typename SquareRoot>
    Sample rootOfDenominator (Sample x, double D, SquareRoot squareRoot) const noexcept
    {
        return squareRoot ((1.0 + D) * (1.0 + D) - 4.0 * asymmetry * x);
    }

    /** The root's denominator from that square root, taken apart so that the two can be computed
        at different times. */
    double rootDenominator (double D, double rootOfDenominator) const noexcept
    {
        return (1.0 + D) + rootOfDenominator;
    }
};
} // namespace circuit

/** The state of a two-capacitor side chain (volts). */
struct SideChainState
{
    double timingVolts = 0.0;
    double reservoirVolts = 0.0;
    double limitEnvelope = 0.0;
};
