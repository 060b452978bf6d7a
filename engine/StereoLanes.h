#pragma once

#include "CircuitParts.h"

#include <emmintrin.h>

/** Both channels' values side by side in one SSE2 register (part of baseline x86-64), so that
    the per-channel filters and the cell run once for the pair. Lane 0 is the first channel. */
using StereoSample = double __attribute__ ((vector_size (16))); // an __m128d without its aliasing attribute

namespace lanes
{
inline StereoSample pair (double first, double second) noexcept
{
    return _mm_set_pd (second, first);
}

inline double first (StereoSample x) noexcept
{
    return _mm_cvtsd_f64 (x);
}

inline double second (StereoSample x) noexcept
{
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x));
}

inline StereoSample magnitude (StereoSample x) noexcept
{
    return _mm_andnot_pd (_mm_set1_pd (-0.0), x);
}

/** Per lane, the larger of two values the way std::max (a, b) picks it (a when unordered). */
inline StereoSample larger (StereoSample a, StereoSample b) noexcept
{
    return _mm_max_pd (b, a);
}

/** Per lane: the finite values, 0 for infinities and NaN. */
inline StereoSample finiteOrZero (StereoSample x) noexcept
{
    const auto finite = _mm_cmplt_pd (magnitude (x), _mm_set1_pd (__builtin_inf()));
    return _mm_and_pd (finite, x);
}

/** Per lane: x where the mask is set, otherwise y. */
inline StereoSample select (StereoSample mask, StereoSample x, StereoSample y) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, x), _mm_andnot_pd (mask, y));
}
} // namespace lanes

namespace circuit
{
inline StereoSample flushed (StereoSample x) noexcept
{
    const auto tiny = _mm_cmplt_pd (lanes::magnitude (x), _mm_set1_pd (flushLevel));
    return _mm_andnot_pd (tiny, x);
}
} // namespace circuit
