#include "RoomEngine.h"
#include "DrumSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Runs an engine over one or two channels in blocks and keeps the largest block reduction. */
struct EngineRun
{
    explicit EngineRun (int channels, double position = 35.0)
    {
        engine.prepare (rate, channels);
        engine.setControlTarget (position);
    }

    float process (std::vector<float>& left, std::vector<float>* right = nullptr, int block = 480)
    {
        float maxReduction = 0.0f;
        for (size_t start = 0; start < left.size(); start += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, left.size() - start);
            float* channels[] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
            engine.process (channels, right != nullptr ? 2 : 1, n);
            maxReduction = std::max (maxReduction, engine.blockReductionDb());
        }
        return maxReduction;
    }

    RoomEngine engine;
};

double energyDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum + 1e-30);
}
} // namespace

TEST (RoomEngine, SilenceGivesExactSilenceAndNoReduction)
{
    EngineRun run (2);
    std::vector<float> left (4800, 0.0f), right (4800, 0.0f);
    EXPECT_EQ (run.process (left, &right), 0.0f);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float x) { return x == 0.0f; }));
}

TEST (RoomEngine, ZeroRatePreparesAs44100)
{
    RoomEngine engine;
    engine.prepare (0.0, 2);
    EXPECT_EQ (engine.sampleRate(), 44100.0);
}

TEST (RoomEngine, LoudHitAtDefaultIsCompressedAndRecovers)
{
    EngineRun run (1);
    auto hit = drumsignals::kick (rate, 0.3, 0.7);
    const auto peakDb = run.process (hit);
    EXPECT_GT (peakDb, 6.0f);

    // The reservoir capacitor lets the room breathe back up over a few seconds.
    auto previousDb = peakDb;
    for (int second = 1; second <= 10; ++second)
    {
        std::vector<float> silence ((size_t) rate, 0.0f);
        run.process (silence);
        EXPECT_LT (run.engine.blockReductionDb(), previousDb) << second << " s";
        previousDb = run.engine.blockReductionDb();
    }
    EXPECT_LT (previousDb, 0.05f);
}

TEST (RoomEngine, StereoDetectionIsLinked)
{
    // A quiet channel beside a loud one is turned down by the loud one's reduction, and the
    // two channels are treated alike whichever side the loud one is on.
    const auto loud = drumsignals::kick (rate, 0.3, 0.7);
    std::vector<float> quiet (loud.size());
    std::transform (loud.begin(), loud.end(), quiet.begin(), [] (float x) { return 0.001f * x; });

    auto a1 = loud, a2 = quiet;
    EngineRun linked (2);
    linked.process (a1, &a2);

    auto b1 = quiet, b2 = loud;
    EngineRun swapped (2);
    swapped.process (b1, &b2);
    EXPECT_EQ (a1, b2);
    EXPECT_EQ (a2, b1);

    auto c1 = quiet, c2 = quiet;
    EngineRun alone (2);
    alone.process (c1, &c2);

    const auto hitEnd = (size_t) (0.2 * rate);
    EXPECT_LT (energyDb (a2, 0, hitEnd), energyDb (c2, 0, hitEnd) - 6.0);
}

TEST (RoomEngine, StepInTheControlGlidesInEqualStepsOverFiftyMilliseconds)
{
    EngineRun run (1, 35.0);
    std::vector<float> sample (1, 0.0f);
    run.process (sample);

    run.engine.setControlTarget (36.0);
    const auto glide = std::lround (0.05 * rate);
    for (long k = 1; k <= glide; ++k)
    {
        run.process (sample);
        ASSERT_NEAR (run.engine.position(), 35.0 + (double) k / (double) glide, 1e-9) << k;
        ASSERT_EQ (run.engine.position() == 36.0, k == glide) << k;
    }
}

TEST (RoomEngine, FirstTargetAfterResetSnapsAndPositionsClamp)
{
    const struct
    {
        double requested, expected;
    } cases[] = { { -25.0, 0.0 }, { 0.0, 0.0 }, { 72.5, 72.5 }, { 100.0, 100.0 }, { 400.0, 100.0 } };

    for (const auto& c : cases)
    {
        EngineRun run (1, c.requested);
        EXPECT_EQ (run.engine.position(), c.expected);

        EngineRun reference (1, c.expected);
        auto x = drumsignals::pattern (rate, 0.5);
        auto y = x;
        run.process (x);
        reference.process (y);
        EXPECT_EQ (x, y) << "position " << c.requested;
    }
}

// The shadow rows run the engine's circuit laws at the base rate on the oversampled peak: at a
// row's own position, on a steady tone that the trim moves, the row's timing network must settle
// where the engine's does. Measured: 0.9% apart at 30, 3.2% at 70 (the rows' coarser step).
TEST (RoomEngine, AShadowRowAndTheEngineAgreeAtTheRowsPosition)
{
    for (const auto position : { 30.0, 70.0 })
    {
        EngineRun run (1, position);
        auto tone = drumsignals::sine (rate, 3.0, 200.0, 0.3);
        run.process (tone);

        const auto engine = run.engine.sideChainState();
        const auto row = run.engine.loudnessHolder().rowState ((int) position / 10);
        ASSERT_GT (engine.timingVolts, 0.1) << position << ": the tone must charge the network";
        EXPECT_NEAR (row.timingVolts / engine.timingVolts, 1.0, 0.05) << position;
        EXPECT_NEAR (row.reservoirVolts / engine.reservoirVolts, 1.0, 0.05) << position;
    }
}

TEST (RoomEngine, TrimAndGainChangesPutNoStepOnASteadySine)
{
    // The level over one period of the sine, sample by sample: a gain that is wrong on a few
    // samples, or that steps, moves it by more than a ramp of the same size does.
    constexpr double frequency = 997.0;
    const auto largestEnvelopeStepDb = [] (const std::vector<float>& y, size_t from)
    {
        const auto period = (size_t) std::lround (rate / frequency);
        double sum = 0.0, largest = 0.0, previous = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            sum += (double) y[i] * y[i];
            if (i >= period)
                sum -= (double) y[i - period] * y[i - period];
            const auto db = 10.0 * std::log10 (sum / (double) period);
            if (i > from)
                largest = std::max (largest, std::abs (db - previous));
            previous = db;
        }
        return largest;
    };

    const struct
    {
        double position, restoredLevelDb; // NaN: no restore
    } cases[] = {
        { 35.0, std::nan ("") }, // the first corrections of a fresh instance
        { 0.0, std::nan ("") },  { 0.0, -36.0 },  { 0.0, -12.0 },
        { 35.0, -36.0 },         { 35.0, -12.0 }, { 35.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        auto sine = drumsignals::sine (rate, 1.0, frequency, 0.003);
        RoomEngine engine;
        engine.prepare (rate, 1);
        engine.setControlTarget (c.position);

        const auto restoreAt = (size_t) (0.3 * rate) + 17;
        float* head[] = { sine.data() };
        engine.process (head, 1, (int) restoreAt);
        if (! std::isnan (c.restoredLevelDb))
            engine.restorePartLevel (c.restoredLevelDb, 5.0);
        float* tail[] = { sine.data() + restoreAt };
        engine.process (tail, 1, (int) (sine.size() - restoreAt));

        // After the first 10 ms of onset, the envelope moves by less than 0.1 dB a sample.
        EXPECT_LT (largestEnvelopeStepDb (sine, 480), 0.1)
            << c.position << " restoring " << c.restoredLevelDb;
    }
}

// Across the rates: where the engine runs, drums at the lowest, middle and highest positions come
// out finite, bounded and compressed; below and above, where its loudness filters would blow up
// (NaN out at 3 kHz, once), it passes its input through delayed by its latency.
TEST (RoomEngine, RunsFromFourKilohertzTo768AndOutsideOnlyDelays)
{
    struct Rate
    {
        double hz;
        bool runs;
    };
    const Rate rates[] { { 1.0, false },      { 3000.0, false },
                         { 3999.0, false },   { RoomEngine::lowestSampleRate, true },
                         { 8000.0, true },    { 44100.0, true },
                         { 192000.0, true },  { RoomEngine::highestSampleRate, true },
                         { 768001.0, false }, { std::numeric_limits<double>::infinity(), false } };

    for (const auto& r : rates)
    {
        EXPECT_EQ (RoomEngine::runsAt (r.hz), r.runs) << r.hz << " Hz";
        for (const auto position : { 0.0, 35.0, 100.0 })
        {
            // A second of drums at 48 kHz, as many samples at every rate.
            const auto drums = drumsignals::pattern (48000.0, 1.0);
            auto left = drums, right = drums;
            RoomEngine engine;
            engine.prepare (r.hz, 2);
            EXPECT_EQ (engine.processes(), r.runs) << r.hz << " Hz";
            float largestReduction = 0.0f;
            for (size_t start = 0; start < left.size(); start += 512)
            {
                const auto n = (int) std::min ((size_t) 512, left.size() - start);
                float* channels[] = { left.data() + start, right.data() + start };
                engine.setControlTarget (position);
                engine.process (channels, 2, n);
                largestReduction = std::max (largestReduction, engine.blockReductionDb());
            }

            const auto delay = (size_t) RoomEngine::pathDelaySamples;
            bool finite = true, delayedInput = true;
            for (size_t i = 0; i < left.size(); ++i)
            {
                finite = finite && std::isfinite (left[i]) && std::abs (left[i]) < 4.0f;
                delayedInput = delayedInput && left[i] == (i < delay ? 0.0f : drums[i - delay]);
            }
            EXPECT_TRUE (finite) << r.hz << " Hz at " << position;
            EXPECT_EQ (delayedInput, ! r.runs) << r.hz << " Hz at " << position;
            EXPECT_EQ (largestReduction > 1.0f, r.runs) << r.hz << " Hz at " << position;
        }
    }
}
