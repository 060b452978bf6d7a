/*
 * Mixes each sample to mono, runs it through four one-pole low-passes and keeps the largest
 * magnitude of three signals made from them. The filter states carry over from one process call to
 * the next, while the peaks start at 0 in each call. prepare sets the coefficients for the sample
 * rate and clears the states, so it comes before the first block.
 */
#include "BandAnalyser.h"

#include "InputGuard.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
float onePoleCoefficient (double radiansPerSecond, double sampleRate) noexcept
{
    return (float) (1.0 - portable::exp (-radiansPerSecond / sampleRate));
}

// Keeps a low-pass that decays after the sound stops from sinking into denormal floats, which many
// processors handle slowly.
float flushed (float x) noexcept
{
    return std::abs (x) < 1e-30f ? 0.0f : x;
}
} // namespace

void BandAnalyser::prepare (double sampleRate) noexcept
{
    // 2 pi f for 120, 150, 1500 and 5000 Hz.
    k120 = onePoleCoefficient (753.9822368615503, sampleRate);
    k150 = onePoleCoefficient (942.4777960769379, sampleRate);
    k1500 = onePoleCoefficient (9424.77796076938, sampleRate);
    k5000 = onePoleCoefficient (31415.926535897932, sampleRate);
    lp120 = lp150 = lp1500 = lp5000 = 0.0f;
}

BandAnalyser::Peaks BandAnalyser::process (const float* const* channels, int numChannels,
                                           int numSamples) noexcept
{
    Peaks peaks;
    if (channels == nullptr || numChannels < 1)
        return peaks;

    for (int s = 0; s < numSamples; ++s)
    {
        float m = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            m += inputguard::guarded (channels[c][s]);
        if (numChannels >= 2)
            m *= 0.5f;

        lp120 = flushed (lp120 + (m - lp120) * k120);
        lp150 = flushed (lp150 + (m - lp150) * k150);
        lp1500 = flushed (lp1500 + (m - lp1500) * k1500);
        lp5000 = flushed (lp5000 + (m - lp5000) * k5000);

        peaks.low = std::max (peaks.low, std::abs (lp120));
        // Both low-passes settle to the same value on a steady input, so their difference cancels
        // it.
        peaks.mid = std::max (peaks.mid, std::abs (lp1500 - lp150));
        peaks.high = std::max (peaks.high, std::abs (m - lp5000));
    }
    return peaks;
}
