#include "FastPower.h"
#include "CircuitParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The gain law's power against the extended-precision library power over the range the side
// chain feeds it (control voltages from the flush level to twice the 24 V cap), with extra
// points at the edges of the table's intervals and where the result crosses a power of two.
TEST (GainLawPower, FollowsTheLibraryPowerToWithin1e13)
{
    std::vector<double> us;
    for (double decade = -30.0; decade <= std::log10 (48.0 / circuit::gainLawScale); decade += 1e-4)
        us.push_back (std::pow (10.0, decade));
    for (int e = -99; e <= 5; ++e)
        for (int j = 0; j <= 128; ++j)
        {
            const auto edge = std::ldexp (1.0 + j / 128.0, e);
            us.insert (us.end(), { edge, std::nextafter (edge, 0.0) });
        }
    for (int n = -100; n <= 6; ++n)
        us.push_back (std::pow (2.0, n / circuit::gainLawExponent));

    double worst = 0.0, worstU = 0.0;
    for (const auto u : us)
    {
        const auto reference = std::pow ((long double) u, (long double) circuit::gainLawExponent);
        const auto error = (double) std::abs ((gainLawPower (u) - reference) / reference);
        if (error > worst)
        {
            worst = error;
            worstU = u;
        }
    }

    // Measured 1.9e-14, at the small end where the logarithm is large.
    EXPECT_LT (worst, 1e-13) << "at u = " << worstU;
    EXPECT_TRUE (std::isfinite (gainLawPower (0.0)));
}
