#pragma once

#include "CircuitParts.h"
#include "FloatBits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace fastpower
{
using floatbits::bitsOf;
using floatbits::fromBits;

constexpr double twoTo52 = 4503599627370496.0;
constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ULL;
} // namespace fastpower

/** fastPow's first half: log2 u for normal positive u by a polynomial. */
inline double fastLog2 (double u) noexcept
{
    using namespace fastpower;

    const auto bits = bitsOf (u);
    const auto exponentField = fromBits (twoTo52Bits | ((bits >> 52) & 0x7ff)) - twoTo52; // exact
    const auto mantissa = fromBits ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);

    // Fold the mantissa into [sqrt 1/2, sqrt 2), where the log series converges fastest.
    const auto folds = mantissa > 1.4142135623730951;
    const auto m = folds ? mantissa * 0.5 : mantissa;
    const auto e = folds ? (exponentField - 1023.0) + 1.0 : exponentField - 1023.0;

    const auto s = (m - 1.0) / (m + 1.0);
    const auto z = s * s;
    return s * (2.8853900817779268 +
                z * (0.9617966939259756 +
                     z * (0.5770780163555854 + z * (0.4121985831111324 + z * 0.3205988979753252)))) +
           e;
}

/** fastPow's second half: 2^y by a polynomial, y limited to -1000..1000. */
inline double fastExp2Polynomial (double y) noexcept
{
    using namespace fastpower;

    const auto limited = std::clamp (y, -1000.0, 1000.0);
    const auto n = std::floor (limited);
    const auto f = limited - n;

    const auto fraction =
        1.0 +
        f * (0.6931471805599453 +
             f * (0.2402265069591007 +
                  f * (0.0555041086648216 +
                       f * (0.0096181291076285 +
                            f * (0.0013333558146428 +
                                 f * (0.0001540353039338 + f * (1.5252733804e-05 + f * 1.321548679e-06)))))));

    // n + 1023 lies in 23..2023, so it stands whole in the low bits of n + 1023 + 2^52.
    const auto twoToN = fromBits (bitsOf (n + (1023.0 + twoTo52)) << 52);
    return twoToN * fraction;
}

/** pow (u, exponent) for normal positive u by a polynomial log2 and exp2; relative error below
    1e-7 over the range the shadow side chains use. Written without branches or integer-to-double
    conversions, so that a loop over it vectorises even without AVX-512; the exponent's
    conversions go through the exact 2^52 trick instead. In two halves, so that a caller can run
    other work between them. */
inline double fastPow (double u, double exponent) noexcept
{
    return fastExp2Polynomial (exponent * fastLog2 (u));
}

namespace gainlaw
{
constexpr int tableBits = 7;
constexpr int tableSize = 1 << tableBits;

/** For each of the 128 mantissa intervals [1 + j/128, 1 + (j+1)/128): the reciprocal of its
    centre and minus the log2 of that reciprocal, and 2^(j/128); filled once when the library
    loads. */
struct Tables
{
    std::array<double, tableSize> centreReciprocal, centreLog2, exp2Steps;
};

extern const Tables tables;
} // namespace gainlaw

/** 2^y for y from -1000 to 1000 by a 128-entry table and a short polynomial: relative error
    below 1e-15 (2^f's series to f^5 for |f| <= 1/256 leaves 1e-18; the rest is rounding). */
inline double fastExp2 (double y) noexcept
{
    using namespace fastpower;
    using gainlaw::tables;

    // 2^y = 2^n * 2^(i/128) * 2^f with |f| <= 1/256; the offset of 1024 keeps the rounded
    // 128 y positive so that it stands whole in the low bits of 2^52 + 128 y + 131072.
    const auto shifted = y * 128.0 + (131072.0 + twoTo52);
    const auto k = bitsOf (shifted) & 0x000fffffffffffffULL;
    const auto f = y - ((shifted - twoTo52) * (1.0 / 128.0) - 1024.0);
    const auto i = (std::size_t) (k & (gainlaw::tableSize - 1));
    const auto twoToN = fromBits (((k >> gainlaw::tableBits) - 1) << 52);

    constexpr double b1 = 0.6931471805599453, b2 = 0.2402265069591007, b3 = 0.055504108664821576;
    constexpr double b4 = 0.009618129107628477, b5 = 0.0013333558146428441; // ln2^n / n!
    const auto f2 = f * f;
    const auto exp2f = (1.0 + f * b1) + f2 * ((b2 + f * b3) + f2 * (b4 + f * b5));
    return (tables.exp2Steps[i] * twoToN) * exp2f;
}

/** 10^(dB / 20) through fastExp2, within a few units in the last place: for the output gain and
    the input trim, which the learned level moves every sample at times, where a correctly
    rounded power makes the engine several percent slower. The drive's power, which moves only while
    the control glides, stays correctly rounded. */
inline double gainFromDb (double dB) noexcept
{
    return fastExp2 (dB * 0.16609640474436813); // log2 (10) / 20
}

/** (c / 0.958)^1.062, the gain law's power of a control voltage c, by 128-entry tables and short
    polynomials in place of the library's correctly rounded pow: a shorter serial path and a quarter
    of the instructions. The scale is subtracted from the logarithm rather than divided out, which
    keeps a division's latency off the serial chain. Relative error below 1e-13 for c / 0.958 from
    1e-30 to 2^900 (measured 1.9e-14 at the small end, where the logarithm is large); finite for
    every c >= 0 (the law discards c = 0). Estrin's scheme rather than Horner's keeps the
    polynomials' latency short. */
inline double gainLawPowerOfVolts (double c) noexcept
{
    using namespace fastpower;
    using gainlaw::tables;

    // log2 c = e + log2 (m / k) - log2 (1 / k), with k the centre of m's interval, so that
    // r = m / k - 1 stays within 1/256 and five terms of log2 (1 + r) suffice.
    const auto bits = bitsOf (c);
    const auto e = fromBits (twoTo52Bits | ((bits >> 52) & 0x7ff)) - (twoTo52 + 1023.0);
    const auto m = fromBits ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const auto j = (std::size_t) ((bits >> (52 - gainlaw::tableBits)) & (gainlaw::tableSize - 1));
    const auto r = m * tables.centreReciprocal[j] - 1.0;
    const auto r2 = r * r;
    constexpr double a1 = 1.4426950408889634, a2 = -0.7213475204444817, a3 = 0.48089834696298783;
    constexpr double a4 = -0.36067376022224085, a5 = 0.28853900817779266; // (-1)^(n+1) / (n ln 2)
    const auto log2OnePlusR = r * (a1 + r * a2) + r2 * r * (a3 + r * a4 + r2 * a5);
    const auto log2u = ((e + tables.centreLog2[j]) - circuit::log2GainLawScale) + log2OnePlusR;

    return fastExp2 (std::max (circuit::gainLawExponent * log2u, -1000.0));
}
