/*
 * Averages the input's power in short blocks and derives two levels from it: a learned one, and a
 * smoothed one that trails it sample by sample. step gathers the power, lets closeBlock update the
 * learned level when a block is full, then moves the smoothed level. closeBlock also keeps a
 * quicker average, which replaces the learned one when the two stay apart. prepare comes first,
 * since slew, ramp step and block length depend on the sample rate.
 */
#include "PartLevelLearner.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double blockSeconds = 0.05;
constexpr double relearnSeconds = 3.0;
constexpr double relearnDistanceDb = 6.0;
constexpr double silenceDb = -60.0;
constexpr double gapDb = 20.0; // blocks this far below the learned level are left out

const double maxLevelPower = portable::exp10 (PartLevelLearner::maxLevelDb / 10.0);

double powerToDb (double power) noexcept
{
    return 10.0 * portable::log10 (power + 1e-30);
}
} // namespace

void PartLevelLearner::prepare (double sampleRate)
{
    slewCoefficient = 1.0 - portable::exp (-1.0 / (0.5 * sampleRate));
    restoreStepDb = fastestLevelDbPerSecond / sampleRate;
    blockLength = std::max (1, (int) std::lround (blockSeconds * sampleRate));
    accumulator = 0.0;
    blockCount = 0;
}

bool PartLevelLearner::step (const float* const* channels, int numChannels, int index) noexcept
{
    double sumSquares = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        // A NaN or infinite sample adds nothing but is still counted, so it cannot lodge in the
        // averages.
        const auto x = (double) channels[c][index];
        if (std::isfinite (x))
            sumSquares += x * x;
    }

    ++blockCount;
    accumulator += sumSquares / numChannels;

    if (blockCount >= blockLength)
        closeBlock();

    if (smoothedLevelDb == learnedLevelDb)
        return false;

    // The proportional slew only creeps closer, so the last 0.0001 dB is jumped; then the equality
    // test above can hold and callers stop re-trimming.
    const auto distance = learnedLevelDb - smoothedLevelDb;
    if (std::abs (distance) <= 1e-4)
        smoothedLevelDb = learnedLevelDb;
    else if (restoring)
        smoothedLevelDb += std::clamp (distance, -restoreStepDb, restoreStepDb);
    else
        smoothedLevelDb += distance * slewCoefficient;
    restoring = restoring && smoothedLevelDb != learnedLevelDb;

    return true;
}

void PartLevelLearner::closeBlock() noexcept
{
    // A block hotter than the highest level a restore accepts (one huge sample is enough) counts
    // as that level, so the learned level and what is saved stay in range.
    const auto ms = std::min (accumulator / blockCount, maxLevelPower);
    const auto blockDb = powerToDb (ms);
    accumulator = 0.0;
    blockCount = 0;

    // Silent blocks leave both averages and the deviation time as they were, so a pause neither
    // lowers the level nor triggers relearning.
    if (blockDb <= silenceDb)
        return;

    smoothedPower = smoothedPower <= 0.0 ? ms : smoothedPower + (ms - smoothedPower) * 0.05;
    const auto smoothedDb = powerToDb (smoothedPower);

    if (learnedSeconds > 0.0 && std::abs (smoothedDb - learnedLevelDb) > relearnDistanceDb)
        deviationSeconds += blockSeconds;
    else
        deviationSeconds = std::max (deviationSeconds - blockSeconds, 0.0);

    if (deviationSeconds >= relearnSeconds)
    {
        learnedPower = smoothedPower;
        // Counting the new average as one block old lets the next blocks weigh heavily: the update
        // below gives this one 0.05 / 0.1, a half.
        learnedSeconds = blockSeconds;
        learnedLevelDb = smoothedDb;
        deviationSeconds = 0.0;
    }

    if (learnedSeconds <= 0.0 || blockDb > learnedLevelDb - gapDb)
    {
        learnedSeconds = std::min (learnedSeconds + blockSeconds, maxSeconds);
        // A running mean while time accumulates: the first block has weight 1 and replaces the
        // default. At the 10 s cap the weight stays at 0.005, so old material fades.
        learnedPower += (ms - learnedPower) * (blockSeconds / learnedSeconds);
        learnedLevelDb = powerToDb (learnedPower);
    }
}

bool PartLevelLearner::restore (double levelDb, double seconds, bool atOnce) noexcept
{
    if (! std::isfinite (levelDb) || ! usableSeconds (seconds))
        return false;

    accumulator = 0.0;
    blockCount = 0;
    smoothedPower = 0.0;
    deviationSeconds = 0.0;

    const auto b = std::clamp (levelDb, minLevelDb, maxLevelDb);
    learnedLevelDb = b;
    if (atOnce)
        smoothedLevelDb = b;
    restoring = ! atOnce && smoothedLevelDb != b;
    learnedPower = portable::exp10 (b / 10.0);
    learnedSeconds = std::min (seconds, maxSeconds);
    return true;
}

bool PartLevelLearner::usableSeconds (double seconds) noexcept
{
    return std::isnormal (seconds) && seconds > 0.0;
}
