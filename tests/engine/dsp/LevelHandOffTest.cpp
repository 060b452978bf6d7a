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
// level from one write with the seconds of another.
TEST (LevelHandOff, ARacingReaderNeverPairsTwoWrites)
{
    LevelHandOff handOff;
    handOff.write ({ 0.0, -0.0 });
    std::atomic<bool> done { false };

    std::thread writer (
        [&]
        {
            for (int i = 1; i <= 200000; ++i)
                handOff.write ({ (double) i, (double) -i });
            done = true;
        });

    int consistent = 0;
    while (! done)
    {
        if (const auto level = handOff.tryRead())
        {
            ASSERT_EQ (level->seconds, -level->levelDb);
            ++consistent;
        }
    }
    writer.join();
    EXPECT_GT (consistent, 0);
    EXPECT_EQ (handOff.tryRead()->levelDb, 200000.0);
}
