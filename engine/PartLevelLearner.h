#pragma once

#include "ControlMapping.h"

/** Learns the typical level (mean square, dB) of the part playing, over up to 10 s of 50 ms
    blocks, and starts afresh when the material moves by more than 6 dB for 3 s. */
class PartLevelLearner
{
public:
    static constexpr double defaultLevelDb = referenceLevelDb;

    void prepare (double sampleRate);

    /** Takes one sample index of the unprocessed input. Returns true when the smoothed level
        moved, so the caller must re-trim. */
    bool step (const float* const* channels, int numChannels, int index) noexcept;

    /** Puts a saved level in place at once; returns false (and changes nothing) when the level
        is not finite or the seconds are not above 0. */
    bool restore (double levelDb, double seconds) noexcept;

    double partLevelDb() const noexcept { return learnedLevelDb; }
    double smoothedPartLevelDb() const noexcept { return smoothedLevelDb; }
    double partSeconds() const noexcept { return learnedSeconds; }

private:
    void closeBlock() noexcept;

    double learnedLevelDb = defaultLevelDb;
    double smoothedLevelDb = defaultLevelDb;
    double slewCoefficient = 0.0;
    double learnedPower = 0.0039810717055349725; // 10^-2.4
    double learnedSeconds = 0.0;
    double accumulator = 0.0;
    double smoothedPower = 0.0;
    double deviationSeconds = 0.0;
    int blockLength = 2205;
    int blockCount = 0;
};
