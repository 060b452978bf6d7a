/*
 * Feeds NaN, infinities and huge samples to the processor and to the band analyser, and checks
 * that the damage stays short and bounded. The first test compares a damaged render with a clean
 * one of the same drums at the same control position, measuring how long the output stays
 * non-finite and how long its level stays off. The second does the same for the analyser's band
 * peaks, block by block against an undamaged twin. The last one measures the largest output for
 * extreme inputs against the input guard's ceiling, and for ordinary full-scale inputs against
 * half of it. Each render uses a fresh processor, so no state passes between cases.
 */
#include "BandAnalyser.h"
#include "DrumSignals.h"
#include "InputGuard.h"
#include "RoomEngine.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
// Sample 24035 is offset 35 of block 50 (50 * 480 = 24000), so the processor meets the bad value
// with good samples before and after it in the same block.
constexpr int badAt = 24000 + 35; // half a second in, not on a block edge

// With wholeBlock set, the value fills samples 24035 to 24514 of both channels, which straddles
// two processing blocks; otherwise it replaces one sample of channel 0.
struct Injection
{
    const char* name;
    float value;
    bool wholeBlock;
};

/** Renders drums through a fresh processor at a control position, with a bad value put into
    channel 0 at one sample or into both channels over one block. */
std::vector<float> render (float position, const Injection* injection, std::vector<float>* channel1 = nullptr)
{
    const auto drums = drumsignals::pattern (rate, 3.0);
    ZarvProcessor processor;
    // The position is in the parameter's own units, while setValueNotifyingHost takes 0 to 1,
    // hence the conversion.
    auto* parameter = processor.parameters.getParameter (controlParameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
    processor.prepareToPlay (rate, blockSize);

    std::vector<float> out (drums.size());
    if (channel1 != nullptr)
        channel1->resize (drums.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Only whole blocks are rendered. A shorter tail would stay at zero in the clean and the
    // damaged output alike, so it cannot count as a difference.
    for (size_t start = 0; start + blockSize <= drums.size(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, drums.data() + start, blockSize);
        for (int s = 0; s < blockSize; ++s)
        {
            const auto index = (int) start + s;
            if (injection == nullptr)
                continue;
            if (! injection->wholeBlock && index == badAt)
                buffer.setSample (0, s, injection->value);
            if (injection->wholeBlock && index >= badAt && index < badAt + blockSize)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, s, injection->value);
        }
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.begin() + (long) start);
        if (channel1 != nullptr)
            std::copy_n (buffer.getReadPointer (1), blockSize, channel1->begin() + (long) start);
    }

    // The learned level must stay in its range after any injection. A NaN level fails here too,
    // since it compares false with both limits.
    EXPECT_GE (processor.roomEngine().partLevelDb(), PartLevelLearner::minLevelDb);
    EXPECT_LE (processor.roomEngine().partLevelDb(), PartLevelLearner::maxLevelDb);
    return out;
}

/** Samples after `from` until the output is finite for good. */
int samplesUntilFinite (const std::vector<float>& out, int from)
{
    // Starting one before `from` makes an entirely finite output give 0; a last bad sample at from
    // + 9 gives 10.
    int last = from - 1;
    for (int i = from; i < (int) out.size(); ++i)
        if (! std::isfinite (out[(size_t) i]))
            last = i;
    return last + 1 - from;
}

/** Samples after `from` until every 10 ms window's level is within 0.5 dB of the clean render's
    (windows quieter than -40 dBFS in the clean render are not compared). */
int samplesUntilClean (const std::vector<float>& out, const std::vector<float>& clean, int from)
{
    constexpr int window = 480;
    // The result is a multiple of the window: 0 when every compared window matches, 480 when just
    // the first one is off. A later mismatch counts even if windows before it had matched.
    int lastBad = from;
    for (int start = from; start + window <= (int) out.size(); start += window)
    {
        double a = 0.0, b = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const auto x = (double) out[(size_t) i];
            // A non-finite sample is counted as enormous energy, so its window is judged bad
            // instead of turning the sum into NaN, which would pass the comparison below.
            a += std::isfinite (x) ? x * x : 1e30;
            b += (double) clean[(size_t) i] * clean[(size_t) i];
        }
        if (b / window < 1e-8)
            continue;
        // Half a decibel either way is an energy ratio between about 0.89 and 1.12. An output of
        // pure silence gives minus infinity and so counts as bad.
        if (std::abs (10.0 * std::log10 (a / b)) > 0.5)
            lastBad = start + window;
    }
    return lastBad - from;
}
} // namespace

TEST (BadInput, NoRecursiveStateKeepsANonFiniteOrHugeSample)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const Injection injections[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        { "+Inf", inf, false },
        { "-Inf", -inf, false },
        { "1e30", 1e30f, false },
        { "NaN block", std::numeric_limits<float>::quiet_NaN(), true },
        { "+Inf block", inf, true },
        { "-Inf block", -inf, true },
        { "1e30 block", 1e30f, true },
    };

    for (const auto position : { 0.0f, 35.0f, 100.0f })
    {
        std::vector<float> clean1;
        // One clean render per position serves all the injections, as the control changes the
        // output that they are compared with.
        const auto clean = render (position, nullptr, &clean1);
        for (const auto& injection : injections)
        {
            std::vector<float> out1;
            const auto out = render (position, &injection, &out1);
            // Counting starts after the last bad input sample: 24036 for a single one, 24515 for a
            // block.
            const auto end = badAt + (injection.wholeBlock ? blockSize : 1);
            // Both channels are measured and the worse one counts, so damage that spreads from
            // channel 0 into channel 1 is seen as well.
            const auto finite = std::max (samplesUntilFinite (out, end), samplesUntilFinite (out1, end));
            const auto recovered =
                std::max (samplesUntilClean (out, clean, end), samplesUntilClean (out1, clean1, end));
            std::printf (
                "%-11s at %5.1f: finite after %4d samples, within 0.5 dB of clean after %6d samples\n",
                injection.name, (double) position, finite, recovered);

            EXPECT_LE (finite, blockSize) << injection.name << " at " << position;
            // A huge finite sample is loud material to the level learner and the loudness holder,
            // which then take their own seconds; a non-finite one counts as silence.
            if (std::isfinite (injection.value))
                continue;
            EXPECT_LE (recovered, blockSize) << injection.name << " at " << position;
        }
    }
}

// Two analysers get the same drums, except for one bad sample in block 1. During that block the
// peaks need only be finite; in blocks 2 and 3 they must be within 1 % of the reference, so the
// filters may not carry the bad value over.
TEST (BadInput, BandPeaksComeBackWithinABlock)
{
    const auto drums = drumsignals::pattern (rate, 0.1);
    for (const auto bad :
         { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
    {
        BandAnalyser analyser, reference;
        analyser.prepare (rate);
        reference.prepare (rate);

        for (int block = 0; block < 4; ++block)
        {
            std::vector<float> samples (drums.begin() + block * blockSize,
                                        drums.begin() + (block + 1) * blockSize);
            const float* clean[] = { samples.data() };
            // The reference has to run before the bad sample is written, because both analysers
            // read the same vector.
            const auto expected = reference.process (clean, 1, blockSize);
            if (block == 1)
                samples[100] = bad;
            const float* channels[] = { samples.data() };
            const auto peaks = analyser.process (channels, 1, blockSize);

            EXPECT_TRUE (std::isfinite (peaks.low) && std::isfinite (peaks.mid) && std::isfinite (peaks.high))
                << bad;
            if (block >= 2)
            {
                EXPECT_NEAR (peaks.low, expected.low, 0.01f * expected.low) << bad << " block " << block;
                EXPECT_NEAR (peaks.mid, expected.mid, 0.01f * expected.mid) << bad << " block " << block;
                EXPECT_NEAR (peaks.high, expected.high, 0.01f * expected.high) << bad << " block " << block;
            }
        }
    }
}

namespace
{
/** What a fresh processor at a position gives out for an input of silence with something put in
    half a second in: the largest output magnitude. */
struct Event
{
    const char* name;
    int length;                     // samples; 0 for a tenth of a second, -1 to the end
    // A plain function pointer, so the lambdas given for it cannot capture; the constants they use
    // are constexpr for that reason.
    float (*sampleAt) (int offset); // the input from the event's start
};

float largestOutput (const Event& event, float position, double sampleRate)
{
    ZarvProcessor processor;
    auto* parameter = processor.parameters.getParameter (controlParameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
    processor.prepareToPlay (sampleRate, blockSize);

    const auto start = (int) (0.5 * sampleRate);
    const auto total = (int) (1.5 * sampleRate);
    // At 48 kHz the event starts at sample 24000 and a length of 0 becomes 4800. A length of -1
    // becomes the whole 72000, more than the 48000 left, so the event lasts to the end.
    const auto length = event.length > 0    ? event.length
                        : event.length == 0 ? (int) (0.1 * sampleRate)
                                            : total;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto largest = 0.0f;
    // The last block may run past `total`, as at 22050 Hz, where 33075 samples take 69 blocks; its
    // extra samples are measured too.
    for (int at = 0; at < total; at += blockSize)
    {
        for (int s = 0; s < blockSize; ++s)
        {
            const auto offset = at + s - start;
            const auto x = offset >= 0 && offset < length ? event.sampleAt (offset) : 0.0f;
            buffer.setSample (0, s, x);
            buffer.setSample (1, s, x);
        }
        processor.processBlock (buffer, midi);
        // The magnitude is taken over both channels, so the louder one decides.
        largest = std::max (largest, buffer.getMagnitude (0, blockSize));
    }
    return largest;
}
} // namespace

TEST (BadInput, OutputStaysWithinTheInputCeilingWhileTheCircuitsOwnOvershootPassesUntouched)
{
    constexpr auto ceiling = inputguard::maxMagnitude;
    constexpr auto largestFloat = std::numeric_limits<float>::max();
    // The alternating signal flips at half the sample rate, and the square holds each sign for 24
    // samples, which is 1 kHz at 48 kHz.
    const Event hostile[] = {
        { "one sample at the ceiling", 1, [] (int) { return ceiling; } },
        { "a tenth of a second of 1e30", 0, [] (int) { return 1e30f; } },
        { "one 1e30 sample", 1, [] (int) { return 1e30f; } },
        { "alternating +-FLT_MAX", 0, [] (int i) { return i % 2 == 0 ? largestFloat : -largestFloat; } },
        { "a square at the ceiling", 0, [] (int i) { return (i / 24) % 2 == 0 ? ceiling : -ceiling; } },
    };
    for (const auto position : { 0.0f, 35.0f, 100.0f })
        for (const auto& event : hostile)
            EXPECT_LE (largestOutput (event, position, rate), ceiling) << event.name << " at " << position;
    // Other sample rates are tried with the long 1e30 burst alone, picked by its index, so the
    // order of `hostile` matters. Its length follows the rate: 2205 samples at 22050 Hz.
    for (const auto sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_LE (largestOutput (hostile[1], 100.0f, sampleRate), ceiling)
            << hostile[1].name << " at " << sampleRate;

    // The circuit's own overshoot on a full-scale input, which the ceiling must leave alone.
    const Event ordinary[] = {
        { "a full-scale click", 1, [] (int) { return 1.0f; } },
        { "a DC step to +1", -1, [] (int) { return 1.0f; } },
    };
    for (const auto& event : ordinary)
        for (const auto position : { 0.0f, 35.0f, 100.0f })
        {
            const auto peak = largestOutput (event, position, rate);
            std::printf ("%-18s at %5.1f: output peak %.3f (%+.1f dBFS)\n", event.name, (double) position,
                         (double) peak, 20.0 * std::log10 ((double) peak));
            // Peaking below half the ceiling leaves at least 6 dB between the circuit's own
            // overshoot and the limit.
            EXPECT_LT (peak, ceiling / 2) << event.name << " at " << position;
        }
}
