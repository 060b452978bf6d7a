#include "BandAnalyser.h"
#include "DrumSignals.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

TEST (FaceFeed, RaiseToOnlyRaisesAndIgnoresNaN)
{
    std::atomic<float> peak { 2.0f };
    const struct
    {
        float offered, expected;
    } steps[] = { { 1.0f, 2.0f }, { std::nanf (""), 2.0f }, { 3.5f, 3.5f }, { -1.0f, 3.5f }, { 3.5f, 3.5f } };

    for (const auto& step : steps)
    {
        ZarvProcessor::raiseTo (peak, step.offered);
        EXPECT_EQ (peak.load(), step.expected);
    }
}

TEST (FaceFeed, MonoAndIdenticalStereoGiveTheSamePeaks)
{
    const auto signal = drumsignals::pattern (48000.0, 0.5);
    BandAnalyser mono, stereo;
    mono.prepare (48000.0);
    stereo.prepare (48000.0);

    const float* one[] = { signal.data() };
    const float* two[] = { signal.data(), signal.data() };
    const auto a = mono.process (one, 1, (int) signal.size());
    const auto b = stereo.process (two, 2, (int) signal.size());
    EXPECT_EQ (a.low, b.low);
    EXPECT_EQ (a.mid, b.mid);
    EXPECT_EQ (a.high, b.high);
    EXPECT_GT (a.low, 0.1f);
    EXPECT_GT (a.mid, 0.01f);
    EXPECT_GT (a.high, 0.01f);
}

namespace
{
constexpr double pi = 3.141592653589793;

// The magnitude of the one-pole low-pass y += (x - y) k, with k = 1 - exp (-2 pi fc / rate), at f.
std::complex<double> onePole (double cornerHz, double frequencyHz, double sampleRate)
{
    const auto k = 1.0 - std::exp (-2.0 * pi * cornerHz / sampleRate);
    const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate);
    return k / (1.0 - (1.0 - k) * z1);
}

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

// The steady peak of each band for a full-scale sine.
BandAnalyser::Peaks bandGains (double frequencyHz, double sampleRate)
{
    BandAnalyser analyser;
    analyser.prepare (sampleRate);
    const auto tone = drumsignals::sine (sampleRate, 1.0, frequencyHz, 1.0);
    const float* channels[] = { tone.data() };
    const auto half = (int) tone.size() / 2;
    analyser.process (channels, 1, half); // settle
    const float* rest[] = { tone.data() + half };
    return analyser.process (rest, 1, half);
}
} // namespace

TEST (FaceFeed, BandsFollowTheirOnePoleForms)
{
    constexpr double sampleRate = 48000.0;
    // The low band's corner is where its analog model puts it; the high band's, at a tenth of the
    // sample rate, is warped by the one pole's own form to -6 dB, which the face was tuned on.
    EXPECT_NEAR (decibels (bandGains (120.0, sampleRate).low), -3.0, 0.05);
    EXPECT_NEAR (decibels (bandGains (5000.0, sampleRate).high), -6.0, 0.05);

    // Frequencies off the sample rate's divisors, so that the sampled peak finds the true one.
    for (const auto f :
         { 31.0, 61.0, 119.7, 151.0, 307.0, 503.0, 797.0, 1009.0, 1499.0, 3011.0, 4999.0, 7993.0, 11987.0 })
    {
        const auto measured = bandGains (f, sampleRate);
        const auto low = std::abs (onePole (120.0, f, sampleRate));
        const auto mid = std::abs (onePole (1500.0, f, sampleRate) - onePole (150.0, f, sampleRate));
        const auto high = std::abs (1.0 - onePole (5000.0, f, sampleRate));
        EXPECT_NEAR (decibels (measured.low), decibels (low), 0.05) << f;
        EXPECT_NEAR (decibels (measured.mid), decibels (mid), 0.05) << f;
        EXPECT_NEAR (decibels (measured.high), decibels (high), 0.05) << f;
    }

    // The middle band passes its range and rejects the ends.
    for (const auto f : { 401.0, 599.0 })
        EXPECT_GT (decibels (bandGains (f, sampleRate).mid), -3.0) << f;
    EXPECT_LT (decibels (bandGains (31.0, sampleRate).mid), -12.0);
    EXPECT_LT (decibels (bandGains (11987.0, sampleRate).mid), -15.0);
}

TEST (FaceFeed, BlocksPublishPeaksAndBypassZeroesOnlyTheReduction)
{
    ZarvProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto hits = drumsignals::pattern (48000.0, 0.5);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, hits.data(), 512);
    processor.processBlock (buffer, midi);

    const auto gr = processor.grPeakDb.load();
    const auto low = processor.lowPeak.load();
    EXPECT_GT (gr, 0.0f);
    EXPECT_GT (low, 0.0f);
    EXPECT_EQ (processor.blockCounter.load(), 1);

    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (processor.grPeakDb.load(), 0.0f);
    EXPECT_EQ (processor.lowPeak.load(), low);
    EXPECT_EQ (processor.blockCounter.load(), 2);

    // Nobody took the peaks, so a quieter block leaves the maximum in place.
    buffer.applyGain (0.01f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.lowPeak.load(), low);
    EXPECT_EQ (processor.lowPeak.exchange (0.0f), low);
}
