#pragma once

/** Biquad coefficients, normalised so that a0 = 1. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** The two stages of the standard K-weighting filter for a sample rate. */
struct KWeighting
{
    // The stages' corners, in Hz. The shelf's must lie below the Nyquist frequency, so the
    // weighting needs a rate above twice it.
    static constexpr double shelfHz = 1681.974450955533;
    static constexpr double highPassHz = 38.13547087602444;

    BiquadCoefficients shelf, highPass;

    static KWeighting forSampleRate (double sampleRate) noexcept;
};
