#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

/** A learned part level and its seconds, handed from one thread to another without a lock and
    never torn: the writer makes the sequence number odd, stores the pair and makes it even
    again; a reader takes the pair only when the number was even and the same before and after
    its reads. One writer at a time; any number of readers. Used both ways: a restored level from
    the message thread to the audio thread, and the level the audio thread learned back for saving. */
class LevelHandOff
{
public:
    struct Level
    {
        double levelDb = 0.0;
        double seconds = 0.0;
    };

    void write (Level level) noexcept
    {
        // Sequentially consistent throughout (and no fences, which the thread sanitizer cannot
        // follow): a reader that sees either new value also sees the odd or the new number.
        const auto s = sequenceNumber.load();
        sequenceNumber.store (s + 1);
        levelDb.store (level.levelDb);
        seconds.store (level.seconds);
        sequenceNumber.store (s + 2);
    }

    /** The last complete write, or nothing while a write is under way (try again later; the
        audio thread never waits). `sequenceRead`, when given, gets the write's sequence number. */
    std::optional<Level> tryRead (std::uint32_t* sequenceRead = nullptr) const noexcept
    {
        const auto before = sequenceNumber.load();
        const Level level { levelDb.load(), seconds.load() };
        const auto after = sequenceNumber.load();
        if ((before & 1u) != 0 || before != after)
            return std::nullopt;
        if (sequenceRead != nullptr)
            *sequenceRead = before;
        return level;
    }

    /** For a thread that may wait: the last complete write, retrying while one is under way. */
    Level read() const noexcept
    {
        for (;;)
        {
            if (const auto level = tryRead())
                return *level;
            std::this_thread::yield();
        }
    }

    /** Even, and different after every write: tells a reader whether anything new arrived. */
    std::uint32_t sequence() const noexcept { return sequenceNumber.load() & ~1u; }

private:
    std::atomic<std::uint32_t> sequenceNumber { 0 };
    std::atomic<double> levelDb { 0.0 };
    std::atomic<double> seconds { 0.0 };
};
