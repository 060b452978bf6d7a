#pragma once

/** Block peaks of three bands of the input for the face's hit detection: below 120 Hz, between
    150 Hz and 1.5 kHz, and above 5 kHz, each from one-pole low-passes in float. */
class BandAnalyser
{
public:
    struct Peaks
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
    };

    void prepare (double sampleRate) noexcept;

    Peaks process (const float* const* channels, int numChannels, int numSamples) noexcept;

private:
    float k120 = 0.0f, k150 = 0.0f, k1500 = 0.0f, k5000 = 0.0f;
    float lp120 = 0.0f, lp150 = 0.0f, lp1500 = 0.0f, lp5000 = 0.0f;
};
