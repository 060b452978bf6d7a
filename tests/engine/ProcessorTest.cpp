/*
 * Checks the processor as a host would use it: its fixed answers, the channel layouts, bypass,
 * block sizes, sample rates and bad parameter values. A test prepares a processor, fills a buffer
 * with drum hits, runs blocks through it and looks at the samples or at the engine's position.
 * Blocks are processed in place, so whatever is to be compared afterwards has to be copied first.
 * State carries over from block to block, which is why the tests that loop over rates or block
 * sizes make a new processor for each case.
 */
#include "DrumSignals.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Takes any layout, so that the framing of channel counts a host should never send can be checked.
struct AnyLayoutProcessor : ZarvProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

void setControl (ZarvProcessor& processor, float value)
{
    auto* parameter = processor.parameters.getParameter (controlParameterId);
    // Hosts speak in values from 0 to 1, so a setting such as 80 on the control's 0 to 100 scale
    // is converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void fill (juce::AudioBuffer<float>& buffer, const std::vector<float>& signal, int offset)
{
    // Each channel gets the same samples, and the signal repeats when it runs out: with 100
    // samples and offset 90, sample 15 is taken from index 5. An empty signal would divide by
    // zero.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (c, s, signal[(size_t) (offset + s) % signal.size()]);
}
} // namespace

TEST (Processor, ParameterAndFixedAnswers)
{
    ZarvProcessor processor;
    auto* parameter =
        dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (controlParameterId));
    // Stops the test here, as the lines below would go through a null pointer.
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getName (100), "Zarv");
    EXPECT_EQ (parameter->range.start, 0.0f);
    EXPECT_EQ (parameter->range.end, 100.0f);
    EXPECT_FLOAT_EQ (parameter->range.interval, 0.1f);
    EXPECT_FLOAT_EQ (parameter->get(), 35.0f);
    EXPECT_EQ (parameter->getCurrentValueAsText(), "35");
    EXPECT_EQ (processor.getParameters().size(), 1);
    // Asked before any prepareToPlay, so the latency has to be right from construction. The bypass
    // test expects the same six samples.
    EXPECT_EQ (processor.getLatencySamples(), 6);
    EXPECT_EQ (processor.getName(), "Zarv");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.hasEditor()); // the face comes with the plug-in
}

TEST (Processor, SupportsOnlyMatchingMonoOrStereo)
{
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    ZarvProcessor processor;
    // The layout is printed with a failure, since the loop would otherwise not tell which case it
    // was.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, BypassDelaysAnImpulseBySixSamples)
{
    ZarvProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    // Longer than the latency, so the delayed impulse lands inside the same block, at index 6.
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    // A different value on the right shows that each channel has its own delay and neither leaks
    // into the other.
    buffer.setSample (1, 0, -0.5f);
    processor.processBlockBypassed (buffer, midi);

    for (int s = 0; s < 16; ++s)
    {
        EXPECT_EQ (buffer.getSample (0, s), s == 6 ? 1.0f : 0.0f) << s;
        EXPECT_EQ (buffer.getSample (1, s), s == 6 ? -0.5f : 0.0f) << s;
    }
    EXPECT_EQ (processor.blockCounter.load(), 1);
}

TEST (Processor, ProcessesOnlyTheOutputChannelsAndClearsSurplusOnes)
{
    AnyLayoutProcessor processor;
    // One input and two outputs, which the plain processor would refuse. The assertions below make
    // sure the framework accepted the counts, without which the rest would prove nothing.
    processor.setPlayConfigDetails (1, 2, 48000.0, 64);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    processor.prepareToPlay (48000.0, 64);

    // Channel 0 is both input and output, channel 1 an output with no input behind it, and channel
    // 2 belongs to neither. So channel 1 has to come out silent despite the hits put in it, and
    // channel 2 has to stay as it was.
    juce::AudioBuffer<float> buffer (3, 64);
    juce::MidiBuffer midi;
    fill (buffer, drumsignals::pattern (48000.0, 0.1), 0);
    const auto untouched = buffer.getSample (2, 10);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getSample (2, 10), untouched);
}

TEST (Processor, NoOutputChannelsStillPreparesOneChannel)
{
    AnyLayoutProcessor processor;
    processor.setPlayConfigDetails (0, 0, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    // The engine has one channel even though the processor has no outputs.
    EXPECT_EQ (processor.roomEngine().numChannels(), 1);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    fill (buffer, drumsignals::pattern (48000.0, 0.1), 0);
    // A deep copy, taken because processBlock works in place; with no outputs the buffer has to
    // come back unchanged.
    juce::AudioBuffer<float> original (buffer);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 10), original.getSample (0, 10));
}

TEST (Processor, FirstBlockAfterPrepareTakesTheParameterAtOnce)
{
    ZarvProcessor processor;
    // Set before prepareToPlay, so the engine has to begin at 80 and not glide there from the
    // default of 35.
    setControl (processor, 80.0f);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ ((float) processor.roomEngine().position(), 80.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Until the first sound the engine has not started: a new setting is still taken at once.
    buffer.clear();
    setControl (processor, 20.0f);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ ((float) processor.roomEngine().position(), 20.0f);

    // The first sound starts the engine, so the change that follows is no longer taken at once.
    fill (buffer, drumsignals::pattern (44100.0, 0.1), 0);
    processor.processBlock (buffer, midi);
    setControl (processor, 60.0f);
    processor.processBlock (buffer, midi);
    // One block of 256 samples at 44100 Hz lasts about 5.8 ms; in that time the position may cover
    // less than 10 of the 40 steps from 20 to 60.
    EXPECT_LT (processor.roomEngine().position(), 30.0); // a running engine glides
}

TEST (Processor, SameOutputWhateverTheBlockSplit)
{
    const auto signal = drumsignals::pattern (48000.0, 1.0);
    std::vector<std::vector<float>> outputs;

    // The run with blocks of one sample comes first and is the reference for the others.
    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        ZarvProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int start = 0; start < (int) signal.size(); start += blockSize)
        {
            // The last block may be shorter than the size prepared for: 48000 samples in blocks of
            // 4096 would leave 2944.
            const auto n = std::min (blockSize, (int) signal.size() - start);
            juce::AudioBuffer<float> buffer (2, n);
            fill (buffer, signal, start);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        outputs.push_back (out);
    }

    // Compared bit for bit, not within a tolerance, so any work done once per block instead of at
    // fixed sample positions would show up.
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ (outputs[i], outputs[0]) << "split " << i;
}

// A host may prepare at any rate; at one the engine cannot run (below 4 kHz its loudness filters
// blow up), drums come out as the input delayed by the latency, never as NaN.
TEST (Processor, AtARateTheEngineCannotRunPlaysTheInputDelayed)
{
    // One rate far too low, one just under the lowest allowed and one well over the highest.
    for (double rate : { 2000.0, RoomEngine::lowestSampleRate - 1.0, RoomEngine::highestSampleRate * 2.0 })
    {
        ZarvProcessor processor;
        processor.prepareToPlay (rate, 512);
        juce::MidiBuffer midi;
        // Made at 48000 Hz whatever the rate under test, as only the sample values matter for a
        // plain delay.
        const auto hits = drumsignals::pattern (48000.0, 1.0);
        for (int start = 0; start + 512 <= (int) hits.size(); start += 512)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            fill (buffer, hits, start);
            processor.processBlock (buffer, midi);
            for (int s = 0; s < 512; ++s)
            {
                // The input index that should be heard now. With a latency of 6, the first six
                // outputs are silence, and the first sample of the second block is input 506, so
                // the delay has to carry over between blocks.
                const auto i = start + s - processor.getLatencySamples();
                ASSERT_EQ (buffer.getSample (0, s), i < 0 ? 0.0f : hits[(size_t) i]) << rate << " Hz, " << i;
            }
        }
    }
}

TEST (Processor, SweepOfRatesAndBlocksGivesOnlyNormalFiniteSamples)
{
    for (double rate : { RoomEngine::lowestSampleRate, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            ZarvProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            juce::MidiBuffer midi;
            const auto hits = drumsignals::pattern (rate, 0.6);
            // A fixed seed, so that a failure comes back on the next run.
            juce::Random random (7);
            juce::MemoryBlock state;

            for (int start = 0; start < (int) (rate * 1.5); start += blockSize)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                // Whole half seconds elapsed at the block's start: at 48000 Hz, 0 below sample
                // 24000, 1 below 48000, then 2. A block that crosses a boundary keeps the phase it
                // started with.
                const auto phase = start / (int) (rate * 0.5); // hits, then noise, then silence
                if (phase == 0)
                    fill (buffer, hits, start);
                else if (phase == 1)
                    for (int c = 0; c < 2; ++c)
                        for (int s = 0; s < blockSize; ++s)
                            buffer.setSample (c, s, random.nextFloat() * 0.5f - 0.25f);
                else
                    buffer.clear();

                // The integer divisions round half a second down to a block start, so this is true
                // exactly once per run: 24000 in blocks of 4096 gives 5 * 4096 = 20480.
                if (start == (int) rate / 2 / blockSize * blockSize)
                {
                    // Saves the state, moves the control to its end and restores it in mid-stream,
                    // so the samples that follow also cover a state loaded while audio runs.
                    processor.getStateInformation (state);
                    setControl (processor, 100.0f);
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                }

                processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < blockSize; ++s)
                    {
                        const auto x = buffer.getSample (c, s);
                        // The bound is the smallest normal float. Anything nearer to zero but not
                        // zero is subnormal, which decaying filters tend to produce in the silent
                        // phase and which can be very slow to compute with.
                        ASSERT_TRUE (std::isfinite (x) && (x == 0.0f || std::abs (x) >= 1.17549435e-38f))
                            << rate << " Hz, block " << blockSize << ", sample " << start + s;
                    }
            }
        }
    }
}

TEST (Processor, NonFiniteParameterValueKeepsThePreviousPosition)
{
    ZarvProcessor processor;
    // Set before prepareToPlay, so 60 is the engine's position when the bad value arrives.
    setControl (processor, 60.0f);
    processor.prepareToPlay (48000.0, 64);

    // The raw value a NaN from a parameter tree would leave behind.
    processor.parameters.getRawParameterValue (controlParameterId)->store (std::nanf (""));

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    fill (buffer, drumsignals::pattern (48000.0, 0.1), 0);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ ((float) processor.roomEngine().position(), 60.0f);
    // The audio is checked too, as the position could hold while the NaN reached the samples by
    // another way.
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 64)));
}
