#pragma once

#include "ControlMapping.h"
#include "DefaultSampleRate.h"

/** Learns the typical level (mean square, dB) of the part playing, over up to 10 s of 50 ms
    blocks, and starts afresh when the material moves by more than 6 dB for 3 s. */
class PartLevelLearner
{
public:
    static constexpr double defaultLevelDb = referenceLevelDb;
    // The range a learned or restored level is kept in, and the most seconds it rests on.
    static constexpr double minLevelDb = -80.0;
    static constexpr double maxLevelDb = 6.0;
    static constexpr double maxSeconds = 10.0;
    // How fast a restored level moves the smoothed one: 12 dB in 10 ms, fast enough to be in place
    // within a block, slow enough that the trim and make-up it drives put no step on the output.
    static constexpr double fastestLevelDbPerSecond = 12.0 / 0.01;

    void prepare (double sampleRate);

    /** Takes one sample index of the unprocessed input. Returns true when the smoothed level
        moved, so the caller must re-trim. */
    bool step (const float* const* channels, int numChannels, int index) noexcept;

    /** Puts a saved level in place; the smoothed level follows it within milliseconds, or at once
        when `atOnce` (nothing is playing). The window being measured starts afresh, so that the
        audio before the restore never counts towards the restored level. Returns false (and
        changes nothing) when the level is not finite or the seconds are not usable. */
    bool restore (double levelDb, double seconds, bool atOnce) noexcept;

    /** Seconds a restore takes: a normal number above 0. A subnormal one would read as 0 on the
        audio thread, which flushes them. */
    static bool usableSeconds (double seconds) noexcept;

    double partLevelDb() const noexcept { return learnedLevelDb; }
    double smoothedPartLevelDb() const noexcept { return smoothedLevelDb; }
    double partSeconds() const noexcept { return learnedSeconds; }

private:
    void closeBlock() noexcept;

    double learnedLevelDb = defaultLevelDb;
    double smoothedLevelDb = defaultLevelDb;
    double slewCoefficient = 0.0;
    double restoreStepDb = fastestLevelDbPerSecond / defaultSampleRate;
    bool restoring = false;                      // the smoothed level is on its way to a restored one
    double learnedPower = 0.0039810717055349725; // 10^-2.4
    double learnedSeconds = 0.0;
    double accumulator = 0.0;
    double smoothedPower = 0.0;
    double deviationSeconds = 0.0;
    int blockLength = 2205;
    int blockCount = 0;
};
