#include "PortableMath.h"
#include "BitDigest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
        const auto x = range.logarithmicX
                           ? portable::exp (portable::log (range.xLow) +
                                            u * (portable::log (range.xHigh) - portable::log (range.xLow)))
                           : range.xLow + u * (range.xHigh - range.xLow);
        arguments.emplace_back (x, range.yLow + unit (random) * (range.yHigh - range.yLow));
    }
    return arguments;
}

using LD = long double;

// The engine's and the drum generator's arguments for each function, with the reference from the
// C library's long double.
std::vector<Range> enginesRanges()
{
    return {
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
}

// 200,000 random arguments in a range and those where the reductions fold (near the logarithm's
// table steps and 1, near the multiples of ln2 / 128 and pi / 2).
std::vector<std::pair<double, double>> testArguments (const Range& range)
{
    auto arguments = argumentsIn (range, 200000);
    for (int k = -2000; k <= 2000; ++k)
    {
        // Where the reductions change their step: for the logarithms the table's steps and
        // 1, for exp the multiples of ln2 / 128, for tan and sin those of pi / 2.
        const auto fold = range.name.rfind ("log", 0) == 0   ? std::ldexp (1.0 + (k % 129) / 128.0, k / 129)
                          : range.name.rfind ("exp", 0) == 0 ? k * 0.0054152123481245725
                                                             : k * 1.5707963267948966;
        for (const auto x : { std::nextafter (fold, -INFINITY), fold, std::nextafter (fold, INFINITY) })
            if (x >= range.xLow && x <= range.xHigh)
                arguments.emplace_back (x, 0.5 * (range.yLow + range.yHigh));
    }

    return arguments;
}
} // namespace

// Each function against the C library's long double over the arguments the engine and the drum
// generator give it. A correctly rounded result is at most 0.5 units in the last place away, plus
// the reference's own error. The reference must be correctly rounded to its own precision, as
// glibc's is (64 bits on x86-64, 113 on arm64); MinGW's is not (its powl is 2^-60 off, and its
// sinl reduces by the x87's 66-bit pi), so there the functions are held to the bits that they
// compute here, below.
TEST (PortableMath, FollowsTheLibrarysExtendedPrecisionToWithinHalfAUnitInTheLastPlace)
{
#if ! defined(__GLIBC__)
    GTEST_SKIP() << "no correctly rounded extended precision in this C library to compare with";
#endif
    for (const auto& range : enginesRanges())
    {
        double worst = 0.0, worstX = 0.0, worstY = 0.0;
        int notNearest = 0;
        const auto arguments = testArguments (range);
        for (const auto& [x, y] : arguments)
        {
            const auto value = range.portable (x, y);
            const auto reference = range.library ((LD) x, (LD) y);
            notNearest += value != (double) reference ? 1 : 0;
            const auto error = ulpsFrom (value, reference);
            if (error > worst)
            {
                worst = error;
                worstX = x;
                worstY = y;
            }
        }
        std::printf ("%-13s worst error %.4f ulp at %.17g (y %.17g); %d of %zu not the nearest double\n",
                     range.name.c_str(), worst, worstX, worstY, notNearest, arguments.size());
        // Measured 0.5000 to 0.5005 on x86-64, where the reference carries 64 bits and its own
        // rounding is most of the rest, and 0.5000 to 0.5004 on arm64 (113 bits).
        EXPECT_LT (worst, 0.501) << range.name << " at " << worstX << ", " << worstY;
    }
}

// The same results, bit for bit, on every platform: digests of the values above as computed on
// x86-64 (print them again with ZARV_PRINT_MATH_DIGESTS set after a meant change).
TEST (PortableMath, ComputesTheSameBitsOnEveryPlatform)
{
    const std::uint64_t expected[] = {
        0xb02a14c6543818cbULL, // exp
        0xd086c358351f21e7ULL, // exp, small
        0xd40e14d6cf8b6d1bULL, // exp10
        0xc1d52e4fe0f0d030ULL, // pow
        0xc34ee5de500934d7ULL, // log10
        0xc8641574e6e13d21ULL, // log10 near 1
        0x805592d98518b19dULL, // log2
        0x2934a0b568996ca2ULL, // exp2
        0xff0fd17e4657e289ULL, // tan
        0xb80b817ee31ed7ecULL, // sin
    };
    const auto ranges = enginesRanges();
    ASSERT_EQ (ranges.size(), std::size (expected));
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        BitDigest bits;
        for (const auto& [x, y] : testArguments (ranges[i]))
            bits.add (ranges[i].portable (x, y));
        const auto digest = bits.value();
        if (std::getenv ("ZARV_PRINT_MATH_DIGESTS") != nullptr)
            std::printf ("0x%016llxULL, // %s\n", (unsigned long long) digest, ranges[i].name.c_str());
        else
            EXPECT_EQ (digest, expected[i]) << ranges[i].name;
    }
}

// What the C library gives at the edges, which the engine's guards rely on (the values near the
// ends of the range correctly rounded).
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
        { "exp (709.78)", portable::exp (709.78), 0x1.fe9ce5c4c52b4p+1023 },
        { "exp (-740), subnormal", portable::exp (-740.0), 0x0.0000000000055p-1022 },
        { "exp10 (2)", portable::exp10 (2.0), 100.0 },
        { "exp10 (-400)", portable::exp10 (-400.0), 0.0 },
        { "log10 (1)", portable::log10 (1.0), 0.0 },
        { "log10 (1000)", portable::log10 (1000.0), 3.0 },
        { "log10 (0)", portable::log10 (0.0), -inf },
        { "log10 (inf)", portable::log10 (inf), inf },
        { "log (subnormal)", portable::log (4.9406564584124654e-324), -0x1.74385446d71c3p+9 },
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
