#pragma once

#include "CircuitParts.h"

#include <cmath>

/** Both channels' values side by side in one vector of the compiler's (an SSE2 register on x86-64,
    a NEON register on arm64), so that the per-channel filters and the cell run once for the pair.
    Lane 0 is the first channel. */
using StereoSample = double __attribute__ ((vector_size (16)));

namespace lanes
{
/** What a comparison of two pairs gives: per lane, all bits set where it holds. */
using StereoMask = decltype (StereoSample {} < StereoSample {});

inline StereoSample pair (double first, double second) noexcept
{
    return StereoSample { first, second };
}

inline StereoSample both (double value) noexcept
{
    return StereoSample { value, value };
}

inline double first (StereoSample x) noexcept
{
    return x[0];
}

inline double second (StereoSample x) noexcept
{
    return x[1];
}

/** Per lane: x where the mask is set, otherwise y. */
inline StereoSample select (StereoMask mask, StereoSample x, StereoSample y) noexcept
{
    return mask ? x : y;
}

inline StereoSample magnitude (StereoSample x) noexcept
{
    // The sign bits cleared, as fabs does.
    const auto signs = (StereoMask) both (-0.0);
    return (StereoSample) ((StereoMask) x & ~signs);
}

/** Per lane, the larger of two values the way std::max (a, b) picks it (a when unordered). */
inline StereoSample larger (StereoSample a, StereoSample b) noexcept
{
    return select (a < b, b, a);
}

/** Per lane: the finite values, 0 for infinities and NaN. */
inline StereoSample finiteOrZero (StereoSample x) noexcept
{
    return select (magnitude (x) < both (__builtin_inf()), x, both (0.0));
}

/** Per lane, the correctly rounded square root. */
inline StereoSample squareRoot (StereoSample x) noexcept
{
    return pair (std::sqrt (first (x)), std::sqrt (second (x)));
}
} // namespace lanes

namespace circuit
{
inline StereoSample flushed (StereoSample x) noexcept
{
    return lanes::select (lanes::magnitude (x) < lanes::both (flushLevel), lanes::both (0.0), x);
}
} // namespace circuit
