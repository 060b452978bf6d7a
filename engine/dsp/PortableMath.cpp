#include "PortableMath.h"

#include "FloatBits.h"

#include <array>
#include <cstdint>
#include <limits>

namespace
{
using floatbits::bitsOf;
using floatbits::fromBits;

constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// Double-double arithmetic: a value as the unevaluated sum hi + lo with |lo| <= ulp (hi) / 2,
// exact error terms from plain operations (Dekker's and Knuth's), so that no fused multiply-add
// is needed. constexpr, so that the tables below are computed by the compiler, which rounds each
// operation as IEEE prescribes, the same for every target.
struct Pair
{
    double hi = 0.0, lo = 0.0;
};

constexpr Pair twoSum (double a, double b)
{
    const auto s = a + b;
    const auto bb = s - a;
    return { s, (a - (s - bb)) + (b - bb) };
}

// For |a| >= |b|.
constexpr Pair fastTwoSum (double a, double b)
{
    const auto s = a + b;
    return { s, b - (s - a) };
}

// Veltkamp's split: hi keeps the leading 53 - dropBits bits of a, lo the rest, both exact.
constexpr Pair split (double a, int dropBits = 27)
{
    const auto c = (double) ((1ULL << dropBits) + 1) * a;
    const auto hi = c - (c - a);
    return { hi, a - hi };
}

constexpr Pair twoProduct (double a, double b)
{
    const auto p = a * b;
    const auto x = split (a);
    const auto y = split (b);
    return { p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo };
}

constexpr Pair add (Pair a, Pair b)
{
    const auto s = twoSum (a.hi, b.hi);
    return fastTwoSum (s.hi, s.lo + a.lo + b.lo);
}

constexpr Pair negated (Pair a)
{
    return { -a.hi, -a.lo };
}

constexpr Pair multiply (Pair a, Pair b)
{
    const auto p = twoProduct (a.hi, b.hi);
    return fastTwoSum (p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Pair divide (Pair a, Pair b)
{
    const auto q1 = a.hi / b.hi;
    const auto r1 = add (a, negated (multiply (b, { q1, 0.0 })));
    const auto q2 = r1.hi / b.hi;
    const auto r2 = add (r1, negated (multiply (b, { q2, 0.0 })));
    return add (fastTwoSum (q1, q2), { r2.hi / b.hi, 0.0 });
}

constexpr double rounded (Pair a)
{
    return a.hi + a.lo;
}

// The constants, each to about 2^-106.
constexpr Pair ln2 { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
constexpr Pair log10OfE { 0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57 };
constexpr Pair ln10 { 0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53 };
constexpr Pair log2OfE { 0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56 };

// Series for the tables, slow and to about 2^-104: the compiler runs them once.
constexpr Pair expSeries (Pair x) // for 0 <= x < 1
{
    Pair sum { 1.0, 0.0 }, term { 1.0, 0.0 };
    for (int n = 1; n < 40; ++n)
    {
        term = divide (multiply (term, x), { (double) n, 0.0 });
        sum = add (sum, term);
    }
    return sum;
}

constexpr Pair logSeries (double c) // for 1 <= c <= 2: 2 atanh ((c - 1) / (c + 1))
{
    const auto s = divide ({ c - 1.0, 0.0 }, { c + 1.0, 0.0 });
    const auto s2 = multiply (s, s);
    Pair sum {}, power = s;
    for (int k = 0; k < 50; ++k)
    {
        sum = add (sum, divide (power, { 2.0 * k + 1.0, 0.0 }));
        power = multiply (power, s2);
    }
    return add (sum, sum);
}

// exp: x = (128 n + j) ln2 / 128 + r with |r| <= ln2 / 256, so exp x = 2^n 2^(j/128) exp r.
constexpr int expTableBits = 7;
constexpr int expTableSize = 1 << expTableBits;

struct ExpTable
{
    std::array<Pair, expTableSize> twoToTheStep {}; // 2^(j/128)
};

constexpr ExpTable makeExpTable()
{
    ExpTable t;
    for (int j = 0; j < expTableSize; ++j)
        t.twoToTheStep[(std::size_t) j] = expSeries (multiply (ln2, { (double) j / expTableSize, 0.0 }));
    return t;
}

constexpr ExpTable expTable = makeExpTable();

// ln2 / 128 in three parts: the first two short enough that k times them is exact for every k
// that exp reaches (|k| < 2^18).
constexpr auto stepLn2 = multiply (ln2, { 1.0 / expTableSize, 0.0 });
constexpr double stepLn2First = split (stepLn2.hi, 19).hi;
constexpr auto stepLn2Rest = add (stepLn2, { -stepLn2First, 0.0 });

// exp (x.hi + x.lo), |x.lo| small beside 1.
double expOfPair (Pair x) noexcept
{
    if (! (x.hi < 709.782712893384)) // overflow, +inf and NaN
        return x.hi > 0.0 ? infinity : x.hi + x.hi;
    if (x.hi < -745.2)
        return 0.0;

    // k = round (x * 128 / ln2), by the 1.5 * 2^52 shift that leaves it in the low bits.
    constexpr double shift = 0x1.8p52;
    const auto kd = (x.hi * (expTableSize / ln2.hi) + shift) - shift;
    const auto t = x.hi - kd * stepLn2First; // exact: kd * first is, and it lies close to x.hi
    const auto r = twoSum (t, -kd * stepLn2Rest.hi);
    const auto rLow = r.lo + (x.lo - kd * stepLn2Rest.lo);

    // exp r = 1 + r + r^2/2 + ...: to r^6, which leaves 2^-72 for |r| <= ln2 / 256; by Estrin's
    // scheme, which keeps the serial path short (the trim's gain waits for it on every sample).
    const auto rh = r.hi;
    const auto r2 = rh * rh;
    const auto tail =
        rLow * (1.0 + rh) +
        r2 * ((0.5 + rh * (1.0 / 6.0)) + r2 * ((1.0 / 24.0 + rh * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));

    const auto k = (std::int64_t) kd;
    const auto j = (std::size_t) (k & (expTableSize - 1));
    const auto n = (k - (std::int64_t) j) / expTableSize;
    const auto step = expTable.twoToTheStep[j];

    // step * (1 + rh + tail), its leading product exact.
    const auto product = twoProduct (step.hi, rh);
    const auto sum = fastTwoSum (step.hi, product.hi);
    const auto low = sum.lo + (product.lo + (step.hi * tail + step.lo * (1.0 + rh)));
    const auto mantissa = sum.hi + low;

    // 2^n in the exponent field; in two factors where the result falls outside the normal range.
    if (n > 1023)
        return (mantissa * 2.0) * fromBits ((std::uint64_t) (n + 1022) << 52);
    if (n >= -1022)
        return mantissa * fromBits ((std::uint64_t) (n + 1023) << 52);
    return (mantissa * fromBits ((std::uint64_t) (n + 1023 + 200) << 52)) * 0x1p-200;
}

// log: x = 2^e m, m = c (1 + r) with c = 1 + j/128 the nearest step, |r| <= 1/256, so
// log x = e ln2 + log c + log1p r.
struct LogTable
{
    std::array<Pair, expTableSize> logOfStep {};
    std::array<double, expTableSize> inverseStep {};
};

constexpr LogTable makeLogTable()
{
    LogTable t;
    for (int j = 0; j < expTableSize; ++j)
    {
        const auto c = 1.0 + (double) j / expTableSize;
        t.logOfStep[(std::size_t) j] = j == 0 ? Pair {} : logSeries (c);
        t.inverseStep[(std::size_t) j] = 1.0 / c;
    }
    return t;
}

constexpr LogTable logTable = makeLogTable();

// ln2 in a first part short enough that e times it is exact for every exponent.
constexpr double ln2First = split (ln2.hi, 21).hi;
constexpr auto ln2Rest = add (ln2, { -ln2First, 0.0 });

// log x for a finite x > 0.
Pair logOfPositive (double x) noexcept
{
    auto bits = bitsOf (x);
    int e = 0;
    if (x < 0x1p-1022) // subnormal: scaled into the normal range first
    {
        bits = bitsOf (x * 0x1p54);
        e = -54;
    }
    e += (int) ((bits >> 52) & 0x7ff) - 1023;
    auto m = fromBits ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);

    auto j = (int) ((m - 1.0) * expTableSize + 0.5);
    if (j == expTableSize) // m just below 2: as m / 2 just below 1, so that x near 1 keeps its digits
    {
        m *= 0.5;
        e += 1;
        j = 0;
    }
    const auto c = 1.0 + (double) j / expTableSize;
    const auto inverse = logTable.inverseStep[(std::size_t) j];
    const auto d = m - c; // exact

    // r = d / c as a pair.
    const auto rh = d * inverse;
    const auto back = twoProduct (rh, c);
    const auto rl = ((d - back.hi) - back.lo) * inverse;

    // log1p r = r - r^2/2 + r^3/3 - ...: to r^9, which leaves 2^-80 for |r| <= 1/256.
    const auto square = twoProduct (rh, rh);
    const auto lead = twoSum (rh, -0.5 * square.hi);
    const auto series =
        rl - rh * rl - 0.5 * square.lo +
        rh * square.hi *
            (1.0 / 3.0 -
             rh * (0.25 - rh * (0.2 - rh * (1.0 / 6.0 - rh * (1.0 / 7.0 - rh * (0.125 - rh / 9.0))))));

    const auto step = logTable.logOfStep[(std::size_t) j];
    const auto ed = (double) e;
    const auto big = twoSum (ed * ln2First, step.hi);
    const auto sum = twoSum (big.hi, lead.hi);
    const auto low = big.lo + sum.lo + lead.lo + series + step.lo + (ed * ln2Rest.hi + ed * ln2Rest.lo);
    return fastTwoSum (sum.hi, low);
}

// What the logarithms give for zero, negative, infinite and NaN arguments.
bool specialLogArgument (double x, double& result) noexcept
{
    if (x > 0.0 && x < infinity)
        return false;
    result = x == 0.0 ? -infinity : (x > 0.0 ? x : notANumber);
    if (x != x)
        result = x;
    return true;
}

double scaledLog (double x, Pair scale) noexcept
{
    double special;
    if (specialLogArgument (x, special))
        return special;
    return rounded (multiply (logOfPositive (x), scale));
}

// x = q pi/2 + r with |r| <= pi/4 (and a little), r as a pair. pi/2 in four parts to 2^-145, the
// first three of 30 bits so that q times them is exact for |q| < 2^23: r keeps its precision even
// next to a multiple of pi/2, where it cancels to 2^-60 of x.
constexpr double halfPi1 = 0x1.921fb54p+0, halfPi2 = 0x1.10b46118p-30, halfPi3 = 0x1.313198ap-61;
constexpr double halfPi4 = 0x1.701b839a25205p-92;
constexpr double largestReducedArgument = 1e6;

struct Reduced
{
    Pair r;
    std::int64_t quadrant = 0;
};

Reduced reducedByHalfPi (double x) noexcept
{
    constexpr double shift = 0x1.8p52;
    const auto qd = (x * 0x1.45f306dc9c883p-1 + shift) - shift; // round (x * 2 / pi)
    const auto t = x - qd * halfPi1;                            // exact
    const auto s = twoSum (t, -qd * halfPi2);
    const auto u = twoSum (s.hi, -qd * halfPi3);
    return { fastTwoSum (u.hi, (s.lo + u.lo) - qd * halfPi4), (std::int64_t) qd };
}

// sin r and cos r for |r| <= pi/4 + a little: the series' leading terms in pairs, the rest
// (below 2^-14 of the result) in doubles; their last terms leave 2^-80.
struct SinCos
{
    Pair sin, cos;
};

constexpr Pair inverseFactorial (int n)
{
    Pair p { 1.0, 0.0 };
    for (int k = 2; k <= n; ++k)
        p = divide (p, { (double) k, 0.0 });
    return p;
}

constexpr Pair sinLead3 = negated (inverseFactorial (3));
constexpr Pair sinLead5 = inverseFactorial (5);
constexpr Pair cosLead2 = negated (inverseFactorial (2));
constexpr Pair cosLead4 = inverseFactorial (4);
constexpr Pair cosLead6 = negated (inverseFactorial (6));

SinCos sinCosOfReduced (Pair r) noexcept
{
    const auto w = multiply (r, r);
    const auto v = w.hi;

    const auto sinTail =
        v * (-1.0 / 5040.0 +
             v * (1.0 / 362880.0 +
                  v * (-1.0 / 39916800.0 +
                       v * (1.0 / 6227020800.0 + v * (-1.0 / 1307674368000.0 + v / 355687428096000.0)))));
    auto s = add (sinLead5, { sinTail, 0.0 });
    s = add (multiply (s, w), sinLead3);
    s = add (multiply (s, w), { 1.0, 0.0 });

    const auto cosTail =
        v * (1.0 / 40320.0 +
             v * (-1.0 / 3628800.0 +
                  v * (1.0 / 479001600.0 +
                       v * (-1.0 / 87178291200.0 + v * (1.0 / 20922789888000.0 - v / 6402373705728000.0)))));
    auto c = add (cosLead6, { cosTail, 0.0 });
    c = add (multiply (c, w), cosLead4);
    c = add (multiply (c, w), cosLead2);
    c = add (multiply (c, w), { 1.0, 0.0 });

    return { multiply (s, r), c };
}
} // namespace

namespace portable
{
double exp (double x) noexcept
{
    return expOfPair ({ x, 0.0 });
}

double exp2 (double x) noexcept
{
    if (! (x < 1024.0 && x > -1100.0)) // also NaN
        return x > 0.0 ? infinity : (x < 0.0 ? 0.0 : x + x);
    return expOfPair (multiply ({ x, 0.0 }, ln2));
}

double exp10 (double x) noexcept
{
    if (! (x < 310.0 && x > -330.0)) // also NaN
        return x > 0.0 ? infinity : (x < 0.0 ? 0.0 : x + x);
    return expOfPair (multiply ({ x, 0.0 }, ln10));
}

double log (double x) noexcept
{
    double special;
    if (specialLogArgument (x, special))
        return special;
    return rounded (logOfPositive (x));
}

double log2 (double x) noexcept
{
    return scaledLog (x, log2OfE);
}

double log10 (double x) noexcept
{
    return scaledLog (x, log10OfE);
}

double pow (double x, double y) noexcept
{
    if (x == 1.0 || y == 0.0)
        return 1.0;
    if (x != x || y != y)
        return x + y;
    if (x < 0.0)
        return notANumber;
    if (x == 0.0 || x == infinity)
        return (x == 0.0) == (y > 0.0) ? 0.0 : infinity;

    const auto l = logOfPositive (x);
    const auto p = twoProduct (y, l.hi);
    if (! (p.hi == p.hi) || p.hi > 1e4 || p.hi < -1e4) // far out of range: 0 or infinity
        return p.hi > 0.0 ? infinity : 0.0;
    return expOfPair (fastTwoSum (p.hi, p.lo + y * l.lo));
}

double sin (double x) noexcept
{
    if (! (x > -largestReducedArgument && x < largestReducedArgument))
        return notANumber;
    if (x == 0.0)
        return x; // keeps the sign of zero
    const auto [r, quadrant] = reducedByHalfPi (x);
    const auto sc = sinCosOfReduced (r);
    switch (quadrant & 3)
    {
    case 0:
        return rounded (sc.sin);
    case 1:
        return rounded (sc.cos);
    case 2:
        return -rounded (sc.sin);
    default:
        return -rounded (sc.cos);
    }
}

double tan (double x) noexcept
{
    if (! (x > -largestReducedArgument && x < largestReducedArgument))
        return notANumber;
    if (x == 0.0)
        return x;
    const auto [r, quadrant] = reducedByHalfPi (x);
    const auto sc = sinCosOfReduced (r);
    return (quadrant & 1) == 0 ? rounded (divide (sc.sin, sc.cos)) : -rounded (divide (sc.cos, sc.sin));
}
} // namespace portable
