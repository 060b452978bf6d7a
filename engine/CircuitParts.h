#pragma once

#include <cmath>

/** Component values and small laws shared by the engine's side chain and its shadow copies.
    Resistances in ohms, capacitances in farads, side-chain quantities in the circuit's volts. */
namespace circuit
{
constexpr double timingCapacitance = 2.2e-6;    // C1, the node of the control voltage Vt
constexpr double reservoirCapacitance = 4.7e-5; // C2, the node of Vr
constexpr double linkResistance = 6800.0;
constexpr double maxSideChainVolts = 24.0;      // the drive and limiter targets saturate here
constexpr double kneeWidth = 0.329;             // of the threshold
constexpr double gainLawScale = 0.958;          // volts at which the gain law's load doubles k
constexpr double gainLawExponent = 1.062;
constexpr double flushLevel = 1e-30;            // states below this are stored as 0

inline double flushed (double x) noexcept
{
    return std::abs (x) < flushLevel ? 0.0 : x;
}

/** Soft knee of half-width `width` around 0: 0 below, quadratic inside, the identity above. */
inline double knee (double v, double width) noexcept
{
    if (v <= -width)
        return 0.0;
    if (v < width)
        return (v + width) * (v + width) / (4.0 * width);
    return v;
}
} // namespace circuit
