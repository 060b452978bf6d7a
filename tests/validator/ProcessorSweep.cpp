/*
 * Generates a test signal, pushes it through a target in blocks and tallies what comes back. The
 * sweep builds one runner around a stretch of material that repeats, then drives it through fixed
 * sizes, control jumps, bypass toggles and a second prepare. The read position and the figures
 * carry on through these phases, so the second prepare falls in the middle of the signal. Random
 * generators get fixed seeds, so a case repeats the same blocks from run to run.
 */
#include "ProcessorSweep.h"

#include "DrumSignals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace validator
{
namespace
{
std::vector<float> material (const SweepCase& sweepCase, std::size_t length)
{
    const auto rate = sweepCase.sampleRate;
    switch (sweepCase.signal)
    {
    case Signal::noise:
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> out (length);
        for (auto& sample : out)
            sample = uniform (random);
        return out;
    }
    case Signal::silence:
        return std::vector<float> (length, 0.0f);
    case Signal::drums:
    {
        // Asks for 10 ms beyond the length; the resize then sets the exact count, cutting an
        // excess or filling a shortfall with zeros.
        auto out = drumsignals::pattern (rate, (double) length / rate + 0.01);
        out.resize (length);
        return out;
    }
    case Signal::fullScaleSquare:
    {
        // The period is a whole number of samples: at 48000 Hz, 436.36 rounds to 436, half of them
        // +1 and half -1. An odd period has one more negative sample: at 44100 Hz, 401 splits into
        // 200 and 201.
        const auto period = std::max (2, (int) std::lround (rate / 110.0));
        std::vector<float> out (length);
        for (std::size_t s = 0; s < length; ++s)
            out[s] = (int) (s % (std::size_t) period) < period / 2 ? 1.0f : -1.0f;
        return out;
    }
    }
    return {};
}

/** Feeds blocks of the material through the target and checks what comes out. */
class Runner
{
public:
    Runner (SweepTarget& t, const SweepCase& c, std::size_t length)
        : target (t), numChannels (c.numChannels), signal (material (c, length))
    {
    }

    void block (int size, bool bypassed)
    {
        const auto n = (std::size_t) size;
        // At least one element per channel, so that a block of 0 samples still hands the target
        // usable pointers.
        storage.assign ((std::size_t) numChannels, std::vector<float> (std::max<std::size_t> (n, 1)));
        std::vector<float*> pointers;
        for (int c = 0; c < numChannels; ++c)
        {
            for (std::size_t s = 0; s < n; ++s)
            {
                // The second channel runs a little behind, so the channels differ.
                const auto at = (read + s + (std::size_t) c * 17) % signal.size();
                storage[(std::size_t) c][s] = signal[at];
                figures.largestInput = std::max (figures.largestInput, std::abs (signal[at]));
            }
            pointers.push_back (storage[(std::size_t) c].data());
        }
        // Moves on by the block size for all channels together; the wrap lets the material repeat
        // for as long as the phases last.
        read = (read + n) % signal.size();

        // The target works in place: the storage holds the input before this call and the output
        // after it.
        target.process (pointers.data(), numChannels, size, bypassed);
        ++figures.blocks;

        for (const auto& channel : storage)
            for (std::size_t s = 0; s < n; ++s)
                check (channel[s]);
    }

    SweepFigures figures;

private:
    // Puts each sample in one class only. NaN and infinity stay out of the largest magnitude, so
    // that figure says nothing about them and has to be read together with the non-finite count.
    void check (float sample)
    {
        ++figures.samplesChecked;
        if (! std::isfinite (sample))
            ++figures.nonFinite;
        else if (std::fpclassify (sample) == FP_SUBNORMAL)
            ++figures.subnormal;
        else
            figures.largestMagnitude = std::max (figures.largestMagnitude, std::abs (sample));
    }

    SweepTarget& target;
    int numChannels;
    std::vector<float> signal;
    std::vector<std::vector<float>> storage;
    std::size_t read = 0;
};
} // namespace

std::string nameOf (Signal signal)
{
    switch (signal)
    {
    case Signal::noise:
        return "noise";
    case Signal::silence:
        return "silence";
    case Signal::drums:
        return "drums";
    case Signal::fullScaleSquare:
        return "square";
    }
    return {};
}

// Starts with the empty block and ends at 4097, which is beyond the default prepared size of 512
// and so is skipped unless the plan allows larger blocks.
const std::vector<int>& fixedBlockSizes()
{
    static const std::vector<int> sizes { 0, 1, 2, 3, 7, 31, 64, 127, 480, 512, 4097 };
    return sizes;
}

// Counts add up while peaks take the larger, so the merged figures read like those of one long
// sweep.
void SweepFigures::add (const SweepFigures& other)
{
    blocks += other.blocks;
    samplesChecked += other.samplesChecked;
    nonFinite += other.nonFinite;
    subnormal += other.subnormal;
    largestMagnitude = std::max (largestMagnitude, other.largestMagnitude);
    largestInput = std::max (largestInput, other.largestInput);
}

SweepFigures runSweep (SweepTarget& target, const SweepCase& sweepCase, const SweepPlan& plan)
{
    const auto prepared = plan.preparedBlockSize;
    // Both ends are included: with 512 prepared, random sizes run from 0 to 1536, or to 512 where
    // larger blocks are not allowed.
    const auto largestRandom = plan.beyondPreparedSize ? 3 * prepared : prepared;
    Runner runner (target, sweepCase, (std::size_t) (sweepCase.sampleRate * 0.7) + 8192);
    // The seed leaves out the channel count, so mono and stereo cases of one rate and signal get
    // the same random sizes.
    std::mt19937 random ((unsigned) sweepCase.sampleRate + (unsigned) sweepCase.signal);
    std::uniform_int_distribution<int> sizes (0, largestRandom);

    target.setControl (35.0f);
    target.prepare (sweepCase.sampleRate, prepared);

    // Every listed size in turn (those beyond the prepared maximum only where allowed), while
    // the control glides up and down.
    float position = 35.0f;
    for (int pass = 0; pass < plan.fixedSizePasses; ++pass)
        for (auto size : fixedBlockSizes())
        {
            if (size > prepared && ! plan.beyondPreparedSize)
                continue;
            // Steps by 13 and wraps at 100: 48, 61, 74, 87, 0, 13. A skipped size does not move
            // the control.
            position = std::fmod (position + 13.0f, 100.0f);
            target.setControl (position);
            runner.block (size, false);
        }

    // The control jumping end to end every block.
    for (int b = 0; b < plan.randomBlocksPerPhase; ++b)
    {
        target.setControl (b % 2 == 0 ? 100.0f : 0.0f);
        runner.block (sizes (random), false);
    }

    // Bypass switched on and off.
    for (int b = 0; b < plan.randomBlocksPerPhase; ++b)
    {
        // The control repeats every 4 blocks and bypass every 3 (blocks 1, 4, 7), so 12 blocks
        // cover every pairing of the two.
        target.setControl (b % 4 < 2 ? 100.0f : 0.0f);
        runner.block (sizes (random), b % 3 == 1);
    }

    // Prepared again in the middle of the material, without a release.
    target.prepare (sweepCase.sampleRate, prepared);
    for (int b = 0; b < plan.randomBlocksPerPhase; ++b)
    {
        target.setControl (b % 2 == 0 ? 0.0f : 100.0f);
        runner.block (sizes (random), false);
    }
    return runner.figures;
}
} // namespace validator
