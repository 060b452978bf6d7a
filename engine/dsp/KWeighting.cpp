/*
 * Works out the shelf and high-pass biquads of K-weighting for one sample rate by the bilinear
 * transform, and returns them by value with no filter state.
 */
#include "KWeighting.h"
#include "PortableMath.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
}

KWeighting KWeighting::forSampleRate (double sampleRate) noexcept
{
    KWeighting k;

    {
        // The tangent prewarps the corner so that it stays at its analogue frequency: at 48 kHz, K
        // is about 0.1105.
        const auto K = portable::tan (pi * shelfHz / sampleRate);
        // The shelf's gain is 1 at DC and Vh, about 1.585 or just under 4 dB, at the Nyquist
        // frequency.
        const auto Vh = portable::exp10 (0.19999219269866736);
        const auto Vb = portable::pow (Vh, 0.4996667741545416);
        const auto Q = 0.7071752369554196;
        const auto a0 = 1.0 + K / Q + K * K;
        k.shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        k.shelf.b1 = 2.0 * (K * K - Vh) / a0;
        k.shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        k.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        k.shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    {
        const auto K = portable::tan (pi * highPassHz / sampleRate);
        const auto Q = 0.5003270373238773;
        const auto a0 = 1.0 + K / Q + K * K;
        k.highPass.b0 = 1.0; // the standard leaves the high-pass numerator unnormalised
        k.highPass.b1 = -2.0;
        k.highPass.b2 = 1.0;
        k.highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        k.highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }

    return k;
}
