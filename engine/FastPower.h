#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fastpower
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

constexpr double twoTo52 = 4503599627370496.0;
constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ULL;
} // namespace fastpower

/** pow (u, exponent) for normal positive u by a polynomial log2 and exp2; relative error below
    1e-7 over the range the shadow side chains use. Written without branches or integer-to-double
    conversions, so that a loop over it vectorises even without AVX-512; the exponent's
    conversions go through the exact 2^52 trick instead. */
inline double fastPow (double u, double exponent) noexcept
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
    const auto log2u = s * (2.8853900817779268 + z * (0.9617966939259756 + z * (0.5770780163555854 + z * (0.4121985831111324 + z * 0.3205988979753252)))) + e;

    const auto y = std::clamp (exponent * log2u, -1000.0, 1000.0);
    const auto n = std::floor (y);
    const auto f = y - n;

    const auto fraction = 1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.0555041086648216 + f * (0.0096181291076285 + f * (0.0013333558146428 + f * (0.0001540353039338 + f * (1.5252733804e-05 + f * 1.321548679e-06)))))));

    // n + 1023 lies in 23..2023, so it stands whole in the low bits of n + 1023 + 2^52.
    const auto twoToN = fromBits (bitsOf (n + (1023.0 + twoTo52)) << 52);
    return twoToN * fraction;
}
