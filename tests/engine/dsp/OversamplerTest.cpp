/*
 * Checks the oversampler as a round trip, one sample up to four and back to one, for exact
 * silence, unit gain at DC, a flat passband and its delay. Two helpers turn that trip into
 * numbers: one measures the complex gain at a frequency, the other takes the phase slope between
 * two such gains.
 */
#include "Oversampler4x.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793;

/** Up then straight down: the complex response at a frequency (cycles per sample), measured by
    correlating the settled output with the input sine. */
std::complex<double> roundTripResponse (double frequency)
{
    Oversampler4x oversampler;
    const int settle = 4000, length = 20000;
    std::complex<double> sum;
    for (int n = 0; n < settle + length; ++n)
    {
        const auto u = oversampler.upsample (std::cos (2.0 * pi * frequency * n));
        const auto y = oversampler.downsample (u[0], u[1], u[2], u[3]);
        if (n >= settle)
            sum += y * std::exp (std::complex<double> (0.0, -2.0 * pi * frequency * n));
    }
    // Correlating a cosine with one complex exponential yields half the response, hence the factor
    // 2. The other half cancels because the tested frequencies fit whole periods into 20000
    // samples, such as 100 at 0.005.
    return 2.0 * sum / (double) length;
}

double groupDelaySamples (double frequency)
{
    const auto df = 1e-4;
    const auto a = std::arg (roundTripResponse (frequency - df));
    const auto b = std::arg (roundTripResponse (frequency + df));
    // The remainder wraps the phase difference to within half a turn, so a jump in arg does no
    // harm; 6 samples of delay give about 0.0075 rad here.
    return -std::remainder (b - a, 2.0 * pi) / (2.0 * pi * 2.0 * df);
}
} // namespace

TEST (Oversampler, DcOfOnePassesAtOneAndSilenceStaysExact)
{
    Oversampler4x oversampler;
    std::array<double, 4> u {};
    double y = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        u = oversampler.upsample (1.0);
        y = oversampler.downsample (u[0], u[1], u[2], u[3]);
    }
    for (auto sub : u)
        EXPECT_NEAR (sub, 1.0, 1e-12);
    EXPECT_NEAR (y, 1.0, 1e-12);

    oversampler.reset();
    for (int n = 0; n < 100; ++n)
    {
        u = oversampler.upsample (0.0);
        for (auto sub : u)
            ASSERT_EQ (sub, 0.0);
        ASSERT_EQ (oversampler.downsample (u[0], u[1], u[2], u[3]), 0.0);
    }
}

TEST (Oversampler, RoundTripIsFlatToFourTenthsOfTheRate)
{
    for (double f = 0.005; f <= 0.4; f += 0.0125)
        EXPECT_NEAR (20.0 * std::log10 (std::abs (roundTripResponse (f))), 0.0, 0.001) << "at " << f << " fs";

    EXPECT_NEAR (20.0 * std::log10 (std::abs (roundTripResponse (0.45))), -0.05, 0.03);
}

TEST (Oversampler, RoundTripDelaysByAboutSixSamples)
{
    EXPECT_NEAR (groupDelaySamples (0.005), 5.9, 0.1);
    EXPECT_NEAR (groupDelaySamples (0.1), 6.1, 0.1);
    EXPECT_GT (groupDelaySamples (0.35), groupDelaySamples (0.1));
}
