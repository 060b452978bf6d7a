#pragma once

/** Biquad coefficients, normalised so that a0 = 1. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** The two stages of the standard K-weighting filter for a sample rate. */
struct KWeighting
{
    BiquadCoefficients shelf, highPass;

    static KWeighting forSampleRate (double sampleRate) noexcept;
};
