#include "LevelHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (LevelHandOff, ReadsTheLastWriteAndCountsWrites)
{
    LevelHandOff handOff;
    const auto fresh = handOff.sequence();
    ASSERT_TRUE (handOff.tryRead().has_value());

    handOff.write ({ -18.5, 3.25 });
    const auto level = handOff.tryRead();
    ASSERT_TRUE (level.has_value());
    EXPECT_EQ (level->levelDb, -18.5);
    EXPECT_EQ (level->seconds, 3.25);
    EXPECT_NE (handOff.sequence(), fresh);
    EXPECT_EQ (handOff.sequence() % 2, 0u);
}

// Every write pairs a level with seconds = -level; a reader racing the writer must never see a
// level from one write with the seconds of another. The writer pauses after each burst until a
// read has got through, so that the reader has read something even where every read of a burst
// overlaps a write (as under emulation).
TEST (LevelHandOff, ARacingReaderNeverPairsTwoWrites)
{
    constexpr int bursts = 200;
    constexpr int writesPerBurst = 1000;
    LevelHandOff handOff;
    handOff.write ({ 0.0, -0.0 });
    std::atomic<int> consistent { 0 };
    std::atomic<bool> done { false };

    std::thread writer (
        [&]
        {
            for (int burst = 1; burst <= bursts; ++burst)
            {
                for (int i = (burst - 1) * writesPerBurst + 1; i <= burst * writesPerBurst; ++i)
                    handOff.write ({ (double) i, (double) -i });
                while (consistent.load() < burst)
                    std::this_thread::yield();
            }
            done = true;
        });

    while (! done)
    {
        if (const auto level = handOff.tryRead())
        {
            ASSERT_EQ (level->seconds, -level->levelDb);
            ++consistent;
        }
    }
    writer.join();
    EXPECT_GE (consistent.load(), bursts);
    EXPECT_EQ (handOff.tryRead()->levelDb, (double) (bursts * writesPerBurst));
}
