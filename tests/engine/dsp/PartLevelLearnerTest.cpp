/*
 * Feeds tones, gaps, silence and broken samples to the part level learner, alone or inside the
 * engine, and checks the level it learns, the seconds of evidence behind it and the trim that
 * follows. Most cases count in 50 ms blocks, so one short tone is one step of learning. The
 * learner keeps its state between feeds, which lets a test build up a history and then change the
 * signal.
 */
#include "PartLevelLearner.h"
#include "DrumSignals.h"
#include "RoomEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 2400; // 50 ms

double amplitudeForMeanSquareDb (double db)
{
    // A sine of amplitude A has a mean square of A * A / 2, so the amplitude is the root of twice
    // the power: -18 dB is 0.01585, which gives about 0.178.
    return std::sqrt (2.0 * std::pow (10.0, db / 10.0));
}

/** Feeds a learner one signal, sample by sample. */
struct Learning
{
    Learning() { learner.prepare (rate); }

    void feed (const std::vector<float>& signal)
    {
        const float* channels[] = { signal.data() };
        for (int s = 0; s < (int) signal.size(); ++s)
            learner.step (channels, 1, s);
    }

    PartLevelLearner learner;
};

// 1 kHz at 48 kHz: each 50 ms block holds whole periods, so its mean square is exact.
std::vector<float> tone (double meanSquareDb, double seconds)
{
    return drumsignals::sine (rate, seconds, 1000.0, amplitudeForMeanSquareDb (meanSquareDb));
}
} // namespace

TEST (PartLevelLearner, SteadySineIsLearnedAfterOneBlockAndCountsUpToTenSeconds)
{
    Learning l;
    const auto signal = tone (-18.0, 0.05);
    l.feed (signal);
    EXPECT_NEAR (l.learner.partLevelDb(), -18.0, 0.001);
    EXPECT_NEAR (l.learner.partSeconds(), 0.05, 1e-12);

    // Each block adds 0.05 s, so the count reaches 10 s at block 200; the last 20 blocks show that
    // it stays there.
    for (int block = 2; block <= 220; ++block)
    {
        l.feed (signal);
        ASSERT_NEAR (l.learner.partSeconds(), std::min (0.05 * block, 10.0), 1e-9) << block;
    }
    EXPECT_NEAR (l.learner.partLevelDb(), -18.0, 0.001);
}

TEST (PartLevelLearner, TrimHeadsForTheLevelWithHalfSecondSlewAndClamps)
{
    // The trim is the distance from the level to -24 dB, held within 12 dB either way: -40 dB
    // would ask for 16 and gets 12, -6 dB would ask for -18 and gets -12.
    const struct
    {
        double levelDb, trimDb;
    } cases[] = { { -18.0, -6.0 }, { -30.0, 6.0 }, { -40.0, 12.0 }, { -6.0, -12.0 } };

    for (const auto& c : cases)
    {
        RoomEngine engine;
        engine.prepare (rate, 1);
        engine.setControlTarget (35.0);
        auto signal = tone (c.levelDb, 0.05);

        const auto feed = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                // The engine works in place, so each block needs a fresh copy; otherwise it would
                // learn from its own output.
                auto x = signal;
                float* channels[] = { x.data() };
                engine.process (channels, 1, (int) x.size());
            }
        };

        feed (1 + 10); // one block to learn, then 0.5 s of slew: 1 - 1/e of the way
        // The smoothed level starts at -24 dB and has 1/e of the distance left after 0.5 s. For
        // -18 dB that is -18 - 6 / e = -20.21, so the trim is about -3.79 dB.
        const auto expectedAfterSlew =
            std::clamp (-24.0 - (c.levelDb + (-24.0 - c.levelDb) / std::exp (1.0)), -12.0, 12.0);
        EXPECT_NEAR (engine.trimDb(), expectedAfterSlew, 0.05) << c.levelDb;

        feed (300);
        EXPECT_NEAR (engine.partLevelDb(), c.levelDb, 0.001);
        EXPECT_EQ (engine.smoothedPartLevelDb(), engine.partLevelDb());
        EXPECT_EQ (engine.trimDb(), std::clamp (-24.0 - engine.partLevelDb(), -12.0, 12.0)) << c.levelDb;
        EXPECT_NEAR (engine.trimDb(), c.trimDb, 0.001) << c.levelDb;
    }
}

TEST (PartLevelLearner, ADropOfTenDecibelsAfterLongLearningRelearnsAfterThreeSecondsNet)
{
    Learning l;
    l.feed (tone (-18.0, 12.0));
    ASSERT_EQ (l.learner.partSeconds(), 10.0);

    const auto quiet = tone (-28.0, 0.05);
    int relearnBlock = -1;
    for (int block = 1; block <= 200 && relearnBlock < 0; ++block)
    {
        l.feed (quiet);
        // The count sits at its 10 s ceiling while the old level holds, so the first value below
        // it marks the block where learning started afresh.
        if (l.learner.partSeconds() < 10.0)
            relearnBlock = block;
        else
            ASSERT_GT (l.learner.partLevelDb(), -21.0) << "drifts only by 1/200 per block";
    }

    // The smoothed level needs some blocks to move 6 dB away, then 60 blocks of evidence.
    EXPECT_GT (relearnBlock, 60);
    EXPECT_LT (relearnBlock, 120);
    EXPECT_NEAR (l.learner.partSeconds(), 0.1, 1e-12);
    EXPECT_LT (l.learner.partLevelDb(), -24.0);
}

TEST (PartLevelLearner, GapsThirtyDecibelsQuieterAreLeftOut)
{
    Learning l;
    const auto hit = tone (-18.0, 0.1);
    const auto gap = tone (-48.0, 0.1);
    for (int i = 0; i < 20; ++i)
    {
        l.feed (hit);
        l.feed (gap);
    }
    // Only the 20 hits of 0.1 s count. If the gaps were averaged in, the level would read about
    // -21 dB and the time 4 s.
    EXPECT_NEAR (l.learner.partLevelDb(), -18.0, 0.001);
    EXPECT_NEAR (l.learner.partSeconds(), 2.0, 1e-9);
}

TEST (PartLevelLearner, SilenceAndNonFiniteSamplesTeachNothing)
{
    Learning l;
    std::vector<float> odd (blockLength * 4, 0.0f);
    for (size_t i = 0; i < odd.size(); i += 3)
        odd[i] =
            i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    l.feed (odd);
    EXPECT_EQ (l.learner.partSeconds(), 0.0);
    EXPECT_EQ (l.learner.partLevelDb(), -24.0);
}

TEST (PartLevelLearner, RestoreClampsAndRejectsWhatIsNotUsable)
{
    // Usable levels are clamped to -80 to 6 dB and the seconds to at most 10. A level that is not
    // finite, or seconds that are NaN, zero or negative, are refused and leave the fresh state of
    // -24 dB and 0 s.
    const struct
    {
        double level, seconds;
        bool accepted;
        double expectedLevel, expectedSeconds;
    } cases[] = {
        { -20.0, 4.0, true, -20.0, 4.0 },     { 20.0, 40.0, true, 6.0, 10.0 },
        { -300.0, 1.0, true, -80.0, 1.0 },    { std::nan (""), 1.0, false, -24.0, 0.0 },
        { INFINITY, 1.0, false, -24.0, 0.0 }, { -20.0, 0.0, false, -24.0, 0.0 },
        { -20.0, -3.0, false, -24.0, 0.0 },   { -20.0, std::nan (""), false, -24.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        PartLevelLearner learner;
        learner.prepare (rate);
        EXPECT_EQ (learner.restore (c.level, c.seconds, true), c.accepted);
        EXPECT_EQ (learner.partLevelDb(), c.expectedLevel);
        EXPECT_EQ (learner.smoothedPartLevelDb(), c.expectedLevel);
        EXPECT_EQ (learner.partSeconds(), c.expectedSeconds);
    }
}

TEST (PartLevelLearner, ARestoreWhilePlayingMovesTheSmoothedLevelAt12DbIn10Ms)
{
    Learning learning;
    learning.learner.restore (-36.0, 0.05, false);
    EXPECT_EQ (learning.learner.partLevelDb(), -36.0);
    EXPECT_EQ (learning.learner.smoothedPartLevelDb(), -24.0);

    const std::vector<float> silence ((size_t) (0.01 * rate), 0.0f);
    // The way from -24 to -36 dB takes 480 samples at this rate. Feeding 479 and then one more
    // pins the arrival to the exact sample, and silence adds no learning that could disturb it.
    learning.feed (std::vector<float> (silence.begin(), silence.end() - 1));
    EXPECT_GT (learning.learner.smoothedPartLevelDb(), -36.0);
    learning.feed (std::vector<float> (1, 0.0f));
    EXPECT_NEAR (learning.learner.smoothedPartLevelDb(), -36.0, 1e-9);

    // What the learner learns afterwards slews with its half second as before.
    learning.feed (drumsignals::sine (rate, 0.06, 1000.0, std::sqrt (2.0 * std::pow (10.0, -1.8))));
    EXPECT_GT (learning.learner.partLevelDb() - (-36.0), 3.0);
    EXPECT_LT (learning.learner.smoothedPartLevelDb() - (-36.0), 1.0);
}
