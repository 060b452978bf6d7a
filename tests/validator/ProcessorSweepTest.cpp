/*
 * Runs the sweep over the processor at nine sample rates, one test instance for each. An instance
 * goes through four signals in mono and stereo, building a new processor for each case so that no
 * state carries over. The figures are checked case by case, then added up for the printed summary.
 */
#include "AudioProcessorTarget.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

namespace
{
using validator::Signal;

class ProcessorSweep : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (ProcessorSweep, FiniteInputGivesOnlyNormalBoundedSamples)
{
    validator::SweepFigures all;
    for (auto signal : { Signal::noise, Signal::silence, Signal::drums, Signal::fullScaleSquare })
        for (int numChannels : { 1, 2 })
        {
            ZarvProcessor processor;
            // A refused layout ends the instance, since the sweep would then feed the wrong
            // channel count; the expectations below let the other cases go on.
            ASSERT_TRUE (validator::setMainLayout (processor, numChannels));
            validator::AudioProcessorTarget target (processor);
            const validator::SweepCase sweepCase { GetParam(), signal, numChannels };
            const auto figures = validator::runSweep (target, sweepCase, {});
            const auto name = validator::nameOf (signal) + (numChannels == 1 ? " mono" : " stereo");

            EXPECT_EQ (figures.nonFinite, 0) << name;
            EXPECT_EQ (figures.subnormal, 0) << name;
            EXPECT_LE (figures.largestMagnitude, validator::outputBound) << name;
            if (signal == Signal::silence)
            {
                // Silence must come out as exact zeros, even while the control jumps and bypass
                // toggles.
                EXPECT_EQ (figures.largestMagnitude, 0.0f) << name;
            }
            all.add (figures);
        }

    std::cout << "[ sweep    ] " << GetParam() << " Hz: 8 cases, " << all.blocks << " blocks, "
              << all.samplesChecked << " samples checked, " << all.nonFinite << " non-finite, "
              << all.subnormal << " subnormal, largest " << all.largestMagnitude << " ("
              << juce::Decibels::gainToDecibels (all.largestMagnitude) << " dBFS)\n";
}

// Names instances by rate, such as 44100Hz, because test names may not contain a decimal point.
INSTANTIATE_TEST_SUITE_P (Rates, ProcessorSweep,
                          testing::Values (8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                                           192000.0, 384000.0),
                          [] (const testing::TestParamInfo<double>& rate)
                          { return std::to_string ((int) rate.param) + "Hz"; });
