#include "FastPower.h"
#include "CircuitParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

// The gain law's power against the extended-precision library power over the range the side
// chain feeds it (control voltages from the flush level to twice the 24 V cap), with extra
// points at the edges of the table's intervals and where the result crosses a power of two.
TEST (GainLawPower, FollowsTheLibraryPowerToWithin1e13)
{
    using circuit::gainLawScale;
    std::vector<double> voltages;
    for (double decade = std::log10 (1e-30 * gainLawScale); decade <= std::log10 (48.0); decade += 1e-4)
        voltages.push_back (std::pow (10.0, decade));
    for (int e = -99; e <= 5; ++e)
        for (int j = 0; j <= 128; ++j)
        {
            const auto edge = std::ldexp (1.0 + j / 128.0, e);
            voltages.insert (voltages.end(), { edge, std::nextafter (edge, 0.0) });
        }
    for (int n = -100; n <= 6; ++n)
        voltages.push_back (gainLawScale * std::pow (2.0, n / circuit::gainLawExponent));

    double worst = 0.0, worstVolts = 0.0;
    for (const auto c : voltages)
    {
        const auto reference =
            std::pow ((long double) c / (long double) gainLawScale, (long double) circuit::gainLawExponent);
        const auto error = (double) std::abs ((gainLawPowerOfVolts (c) - reference) / reference);
        if (error > worst)
        {
            worst = error;
            worstVolts = c;
        }
    }

    std::printf ("worst relative error %.3g at c = %g\n", worst, worstVolts);
    // Measured 1.9e-14, at the small end where the logarithm is large.
    EXPECT_LT (worst, 1e-13) << "at c = " << worstVolts;
    EXPECT_TRUE (std::isfinite (gainLawPowerOfVolts (0.0)));
}
