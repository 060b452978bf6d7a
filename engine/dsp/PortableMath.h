#pragma once

/** The signal path's transcendental functions, computing the same bits on every processor,
    system and compiler: they are made of IEEE additions, multiplications and divisions and exact
    bit operations alone (built, like the engine, without fused multiply-adds), with tables fixed
    at compile time, so that no C library's last bit reaches the signal. Before their one final
    rounding they carry about 2^-64 relative error or less, so they give the correctly rounded
    result for all but a few arguments in 100,000, and otherwise miss it by one unit in the last
    place. Special arguments give what the C library gives (NaN in, NaN out). */
namespace portable
{
double exp (double x) noexcept;

/** 2^x. */
double exp2 (double x) noexcept;

/** 10^x, for the decibels, faster than pow (10, x). */
double exp10 (double x) noexcept;

double log (double x) noexcept;
double log2 (double x) noexcept;
double log10 (double x) noexcept;

/** x^y for x >= 0 (NaN for a negative x). */
double pow (double x, double y) noexcept;

/** For |x| up to 10^6; NaN beyond, where the reduction by pi/2 would lose its precision. */
double sin (double x) noexcept;
double tan (double x) noexcept;
} // namespace portable
