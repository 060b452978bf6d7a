#include "PortableMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// The error in units of the double's last place, against the C library's extended precision.
double ulpsFrom (double value, long double reference)
{
    const auto nearest = (double) reference;
    const auto ulp = std::nextafter (std::abs (nearest), INFINITY) - std::abs (nearest);
    return (double) (std::abs ((long double) value - reference) / ulp);
}

struct Range
{
    std::string name;
    std::function<double (double, double)> portable;
    std::function<long double (long double, long double)> library;
    double xLow, xHigh;
    bool logarithmicX;
    double yLow = 0.0, yHigh = 0.0;
};

// Arguments spread over the range (evenly, or evenly in their logarithm), and a second argument
// for pow.
std::vector<std::pair<double, double>> argumentsIn (const Range& range, int count)
{
    std::mt19937_64 random (28);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<std::pair<double, double>> arguments;
    for (int i = 0; i < count; ++i)
    {
        const auto u = unit (random);
        const auto x =
            range.logarithmicX
                ? std::exp (std::log (range.xLow) + u * (std::log (range.xHigh) - std::log (range.xLow)))
                : range.xLow + u * (range.xHigh - range.xLow);
        arguments.emplace_back (x, range.yLow + unit (random) * (range.yHigh - range.yLow));
    }
    return arguments;
}
} // namespace

// Each function against the C library's long double over the arguments the engine and the drum
// generator give it, at 200,000 random points and where the reductions fold (near the
// logarithm's table steps and 1, near the multiples of ln2 / 128 and pi / 2). A correctly
// rounded result is at most 0.5 units in the last place away, plus the reference's own error.
TEST (PortableMath, FollowsTheLibrarysExtendedPrecisionToWithinHalfAUnitInTheLastPlace)
{
    if (LDBL_MANT_DIG <= DBL_MANT_DIG)
        GTEST_SKIP() << "no extended precision in this C library to compare with";

    using LD = long double;
    const std::vector<Range> ranges {
        // Coefficients 1 - exp (-step / time) and decays of the drum generator.
        { "exp", [] (double x, double) { return portable::exp (x); }, [] (LD x, LD) { return std::exp (x); },
          -50.0, 1.0, false },
        { "exp, small", [] (double x, double) { return portable::exp (x); },
          [] (LD x, LD) { return std::exp (x); }, -1e-3, -1e-9, false },
        // Decibels / 20 of the drive and the trim, / 10 of the learned power.
        { "exp10", [] (double x, double) { return portable::exp10 (x); },
          [] (LD x, LD) { return std::pow (10.0L, x); }, -9.0, 3.0, false },
        // The control mapping's component laws and the thresholds.
        { "pow", [] (double x, double y) { return portable::pow (x, y); },
          [] (LD x, LD y) { return std::pow (x, y); }, 0.2, 5000.0, true, 0.0, 1.1 },
        // Power ratios, levels and reductions in dB.
        { "log10", [] (double x, double) { return portable::log10 (x); },
          [] (LD x, LD) { return std::log10 (x); }, 1e-31, 1e12, true },
        { "log10 near 1", [] (double x, double) { return portable::log10 (x); },
          [] (LD x, LD) { return std::log10 (x); }, 0.99, 1.01, false },
        // The gain law's tables.
        { "log2", [] (double x, double) { return portable::log2 (x); },
          [] (LD x, LD) { return std::log2 (x); }, 0.5, 1.0, false },
        { "exp2", [] (double x, double) { return portable::exp2 (x); },
          [] (LD x, LD) { return std::exp2 (x); }, 0.0, 1.0, false },
        // The loudness weighting's prewarping, 4 to 768 kHz.
        { "tan", [] (double x, double) { return portable::tan (x); }, [] (LD x, LD) { return std::tan (x); },
          1e-4, 1.33, true },
        // The drum generator's phases.
        { "sin", [] (double x, double) { return portable::sin (x); }, [] (LD x, LD) { return std::sin (x); },
          -400.0, 400.0, false },
    };

    for (const auto& range : ranges)
    {
        auto arguments = argumentsIn (range, 200000);
        for (int k = -2000; k <= 2000; ++k)
        {
            // Where the reductions change their step: for the logarithms the table's steps and
            // 1, for exp the multiples of ln2 / 128, for tan and sin those of pi / 2.
            const auto fold = range.name.rfind ("log", 0) == 0 ? std::ldexp (1.0 + (k % 129) / 128.0, k / 129)
                              : range.name.rfind ("exp", 0) == 0 ? k * 0.0054152123481245725
                                                                 : k * 1.5707963267948966;
            for (const auto x : { std::nextafter (fold, -INFINITY), fold, std::nextafter (fold, INFINITY) })
                if (x >= range.xLow && x <= range.xHigh)
                    arguments.emplace_back (x, 0.5 * (range.yLow + range.yHigh));
        }

        double worst = 0.0, worstX = 0.0, worstY = 0.0;
        for (const auto& [x, y] : arguments)
        {
            const auto error = ulpsFrom (range.portable (x, y), range.library ((LD) x, (LD) y));
            if (error > worst)
            {
                worst = error;
                worstX = x;
                worstY = y;
            }
        }
        std::printf ("%-13s worst error %.4f ulp at %.17g (y %.17g), %zu arguments\n", range.name.c_str(),
                     worst, worstX, worstY, arguments.size());
        // Measured 0.5002 to 0.5005 on x86-64 (the reference's own rounding is the rest).
        EXPECT_LT (worst, 0.501) << range.name << " at " << worstX << ", " << worstY;
    }
}

// What the C library gives at the edges, which the engine's guards rely on.
TEST (PortableMath, GivesTheLibrarysResultsAtTheEdges)
{
    const auto inf = INFINITY;
    struct Case
    {
        const char* name;
        double got, expected;
    };
    const Case cases[] {
        { "exp (0)", portable::exp (0.0), 1.0 },
        { "exp (-inf)", portable::exp (-inf), 0.0 },
        { "exp (710)", portable::exp (710.0), inf },
        { "exp (-746)", portable::exp (-746.0), 0.0 },
        { "exp (709.78)", portable::exp (709.78), std::exp (709.78) },
        { "exp (-740), subnormal", portable::exp (-740.0), std::exp (-740.0) },
        { "exp10 (2)", portable::exp10 (2.0), 100.0 },
        { "exp10 (-400)", portable::exp10 (-400.0), 0.0 },
        { "log10 (1)", portable::log10 (1.0), 0.0 },
        { "log10 (1000)", portable::log10 (1000.0), 3.0 },
        { "log10 (0)", portable::log10 (0.0), -inf },
        { "log10 (inf)", portable::log10 (inf), inf },
        { "log (subnormal)", portable::log (4.9406564584124654e-324), std::log (4.9406564584124654e-324) },
        { "pow (x, 0)", portable::pow (0.22, 0.0), 1.0 },
        { "pow (x, 1)", portable::pow (0.22, 1.0), 0.22 },
        { "pow (0, 2)", portable::pow (0.0, 2.0), 0.0 },
        { "pow (0, -1)", portable::pow (0.0, -1.0), inf },
        { "pow (2, 2000)", portable::pow (2.0, 2000.0), inf },
        { "pow (2, -inf)", portable::pow (2.0, -inf), 0.0 },
        { "sin (0)", portable::sin (0.0), 0.0 },
        { "tan (0)", portable::tan (0.0), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.name;

    for (const auto nan : { portable::log10 (-1.0), portable::pow (-2.0, 0.5), portable::exp (NAN),
                            portable::sin (1e7), portable::tan (inf), portable::pow (NAN, 2.0) })
        EXPECT_TRUE (std::isnan (nan));
}
