/*
 * Calls the render job directly, in the test's own process, and compares the files it writes with
 * the files it read. One parameterised test takes its cases from a table and checks format and
 * length before the samples, since the sample helpers index the output by the input's size. A
 * second test renders the same stem twice, handing the state saved by the first render to the
 * second.
 */
#include "RenderJob.h"
#include "DrumPattern.h"
#include "TestSupport.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
struct RoundTrip
{
    // Becomes the end of the test's name through CaseName, so it must be unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    const char* inputName; // its extension picks the format
    int bitsPerSample;
    double sampleRate;
    int channels;
    int blockSize;
    bool bypass;
    bool compensateLatency;
};

// The cases cover the four pairings of bypass and compensateLatency. Block sizes run from 1 to
// 4096; 48000 frames in blocks of 512 end with a short block of 384.
const RoundTrip roundTrips[] = {
    { "WavStereoBypassed", "in.wav", 32, 48000.0, 2, 512, true, true },
    { "AiffMonoBypassedInBlocksOf7", "in.aif", 24, 44100.0, 1, 7, true, true },
    { "FlacStereoBypassedUncompensated", "in.flac", 16, 96000.0, 2, 512, true, false },
    { "WavMonoProcessed", "in.wav", 32, 44100.0, 1, 512, false, true },
    { "WavStereoProcessedInBlocksOf1", "in.wav", 32, 48000.0, 2, 1, false, true },
    { "WavStereoProcessedUncompensated", "in.wav", 32, 48000.0, 2, 4096, false, false },
};

// The shift of the output against the input (within +-maxLag samples) with the most correlation.
int bestLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int maxLag)
{
    const auto* x = input.getReadPointer (0);
    const auto* y = output.getReadPointer (0);
    const auto n = input.getNumSamples();
    auto best = 0;
    auto bestSum = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        auto sum = 0.0;
        // Both bounds keep i + lag inside the buffer: for lag -3, i starts at 3; for lag 5, it
        // stops before n - 5. A positive lag means that the output comes late.
        for (int i = juce::jmax (0, -lag); i < juce::jmin (n, n - lag); ++i)
            sum += (double) x[i] * y[i + lag];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// Compares exactly, without tolerance, and expects zeros before the delay has passed: with a delay
// of 3, output samples 0 to 2 must be 0 and sample 3 must equal input sample 0.
int countMismatchesWithDelayedInput (const juce::AudioBuffer<float>& input,
                                     const juce::AudioBuffer<float>& output, int delay)
{
    auto mismatches = 0;
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (output.getSample (c, i) != (i >= delay ? input.getSample (c, i - delay) : 0.0f))
                ++mismatches;
    return mismatches;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Shown in the test list instead of the bytes.
void PrintTo (const RoundTrip& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RenderRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};
} // namespace

TEST_P (RenderRoundTrip, OutputHasTheInputsShapeAndLinesUpWithIt)
{
    const auto& trip = GetParam();
    ScratchDirectory scratch;
    const auto inputFile = scratch / trip.inputName;
    writeAudioFile (inputFile, render::makeDrumPattern (trip.sampleRate, trip.channels, 1.0), trip.sampleRate,
                    trip.bitsPerSample);
    // The input is read back from its file because a 16- or 24-bit format rounds the pattern, and
    // the exact comparison needs what the renderer was given.
    const auto input = readAudioFile (inputFile);

    render::RenderOptions options;
    options.input = inputFile;
    options.output = scratch / "out.wav";
    options.blockSize = trip.blockSize;
    options.bypass = trip.bypass;
    options.compensateLatency = trip.compensateLatency;
    render::RenderSummary summary;
    const auto result = render::render (options, summary, {});
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto output = readAudioFile (options.output);
    EXPECT_EQ (output.sampleRate, trip.sampleRate);
    EXPECT_EQ (output.bitsPerSample, 32);
    EXPECT_TRUE (output.floatingPoint);
    ASSERT_EQ (output.samples.getNumChannels(), trip.channels);
    ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());

    const auto delay = trip.compensateLatency ? 0 : ZarvProcessor::latencySamples;
    if (trip.bypass)
    {
        // The bypass is an exact delay, so a compensated bypass gives the input back.
        EXPECT_EQ (countMismatchesWithDelayedInput (input.samples, output.samples, delay), 0);
    }
    else
    {
        // Needed beside the lag check: NaN throughout would make each sum in bestLag NaN, none
        // would exceed bestSum, and the returned 0 would pass for a compensated render.
        EXPECT_TRUE (allFinite (output.samples));
        EXPECT_GT (summary.largestReductionDb, 1.0f);
        EXPECT_NEAR (bestLag (input.samples, output.samples, 20), delay, 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Renders, RenderRoundTrip, ::testing::ValuesIn (roundTrips), CaseName());

TEST (RenderState, SecondRenderStartsFromTheSavedSettingAndPartLevel)
{
    ScratchDirectory scratch;
    const auto stem = scratch / "stem.wav";
    writeAudioFile (stem, render::makeDrumPattern (48000.0, 2, 3.0), 48000.0, 32);

    render::RenderOptions first;
    first.input = stem;
    first.output = scratch / "first.wav";
    first.position = 70.0f;
    first.stateToSave = scratch / "stem.state";
    render::RenderSummary learned;
    ASSERT_TRUE (render::render (first, learned, {}).wasOk());
    ASSERT_GT (learned.partSeconds, 0.0);
    // Far enough from the unlearned level that a restore cannot be mistaken for a fresh start.
    ASSERT_GT (std::abs (learned.partLevelDb - PartLevelLearner::defaultLevelDb), 1.0);

    // No position is set here, so the 70 checked below has to come from the loaded state.
    render::RenderOptions second;
    second.input = stem;
    second.output = scratch / "second.wav";
    second.stateToLoad = first.stateToSave;
    render::RenderSummary restored;
    const auto result = render::render (second, restored, {});
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The start values are compared, as the level may move on while the second render plays.
    EXPECT_NEAR (restored.startPartLevelDb, learned.partLevelDb, 1.0e-6);
    EXPECT_NEAR (restored.startPartSeconds, learned.partSeconds, 1.0e-6);
    EXPECT_DOUBLE_EQ (restored.position, 70.0);
}
