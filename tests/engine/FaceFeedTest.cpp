#include "BandAnalyser.h"
#include "DrumSignals.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST (FaceFeed, BandsSeparateLowAndHighTones)
{
    BandAnalyser lowAnalyser, highAnalyser;
    lowAnalyser.prepare (48000.0);
    highAnalyser.prepare (48000.0);
    const auto low = drumsignals::sine (48000.0, 0.5, 50.0, 0.5);
    const auto high = drumsignals::sine (48000.0, 0.5, 12000.0, 0.5);
    const float* lowChannels[] = { low.data() };
    const float* highChannels[] = { high.data() };

    const auto l = lowAnalyser.process (lowChannels, 1, (int) low.size());
    const auto h = highAnalyser.process (highChannels, 1, (int) high.size());
    EXPECT_GT (l.low, 5.0f * l.high);
    EXPECT_GT (h.high, 5.0f * h.low);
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
