/*
 * Checks that the processor's audio path neither allocates, frees nor waits on a lock, by running
 * it on a thread whose calls are counted. The first test proves the counters work: it provokes
 * each kind of call on a marked thread and expects the matching counter to rise. The second plays
 * 100000 small blocks on a marked thread while the test's own, unmarked thread moves the
 * parameter, requests bypass, and restores and saves states. Counts are reset before a marked
 * thread starts and read after it is joined.
 */
#include "AudioThreadMonitor.h"
#include "DrumSignals.h"
#include "ZarvProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>

#include <semaphore.h>

namespace audiothread
{
// Found by argument lookup, so that failures print the counts.
std::ostream& operator<< (std::ostream& out, const audiothread::Counts& c)
{
    return out << c.allocations << " allocations, " << c.frees << " frees, " << c.mutexWaits
               << " mutex waits, " << c.rwlockWaits << " rwlock waits, " << c.conditionWaits
               << " condition waits, " << c.semaphoreWaits << " semaphore waits";
}
} // namespace audiothread

namespace
{
constexpr double rate = 48000.0;
// The size announced to the processor. The counted blocks are much shorter, at most 48 samples.
constexpr int preparedBlockSize = 512;
constexpr int audioBlocks = 100000;
// Random sizes up to here, 0 included; small on average so that 10^5 blocks stay cheap.
constexpr int largestBlock = 48;
// Silence first, while the processor waits for sound and takes each setting at once.
constexpr int silentBlocks = audioBlocks / 10;

/** Runs the work on a fresh thread that is counted, and returns what it counted. */
audiothread::Counts countOnAudioThread (const std::function<void()>& work)
{
    // Counts are shared by all marked threads, so they are cleared first and read only after the
    // join, when nothing can add to them.
    audiothread::resetCounts();
    std::thread audio (
        [&work]
        {
            // The mark lives inside the thread's function, so what std::thread allocates on the
            // caller to start it is not counted.
            audiothread::ScopedMark mark;
            work();
        });
    audio.join();
    return audiothread::counts();
}

// Takes the value in the parameter's own units and converts it, since setValueNotifyingHost
// expects 0 to 1.
void setControl (ZarvProcessor& processor, float value)
{
    auto* parameter = processor.parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A saved state with a learned level, as a project file would hold it. */
juce::MemoryBlock learnedState (float position, float amplitude)
{
    // A processor of its own, so learning a level here leaves the one under test untouched.
    ZarvProcessor processor;
    setControl (processor, position);
    processor.prepareToPlay (rate, preparedBlockSize);
    const auto hits = drumsignals::pattern (rate, 2.0);
    juce::AudioBuffer<float> buffer (2, preparedBlockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + preparedBlockSize <= hits.size(); start += preparedBlockSize)
    {
        // The buffer is refilled for each block because processBlock works in place. Both channels
        // get the same scaled samples, and a rest shorter than a block is dropped.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < preparedBlockSize; ++s)
                buffer.setSample (c, s, amplitude * hits[start + (size_t) s]);
        processor.processBlock (buffer, midi);
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Keeps the optimiser from removing an allocation whose result is never used.
void keep (void* pointer)
{
    // The empty assembly takes the pointer as input and claims to touch memory, so the compiler
    // must assume the block is used.
    asm volatile("" : : "g"(pointer) : "memory");
}
} // namespace

TEST (RealtimeSafety, CounterSeesEveryKindOfAllocationAndWait)
{
    using Counts = audiothread::Counts;
    // Each row pairs some work with the counter it must raise. Without this proof, a total of zero
    // in the next test could just mean that a call goes unnoticed.
    const struct
    {
        const char* name;
        std::function<void()> work;
        // A pointer to member, so that each row can name its own field of Counts.
        std::int64_t Counts::*counter;
    } canaries[] = {
        { "malloc and free",
          []
          {
              auto* p = std::malloc (16);
              keep (p);
              std::free (p);
          },
          &Counts::allocations },
        { "free",
          []
          {
              auto* p = std::malloc (16);
              keep (p);
              std::free (p);
          },
          &Counts::frees },
        { "calloc",
          []
          {
              auto* p = std::calloc (4, 4);
              keep (p);
              std::free (p);
          },
          &Counts::allocations },
        { "realloc",
          []
          {
              // With a null pointer realloc acts as malloc, so the allocation comes from this
              // entry point alone.
              auto* p = std::realloc (nullptr, 8);
              keep (p);
              std::free (p);
          },
          &Counts::allocations },
        { "new",
          []
          {
              auto* p = new int (3);
              keep (p);
              delete p;
          },
          &Counts::allocations },
        { "delete",
          []
          {
              auto* p = new int (3);
              keep (p);
              delete p;
          },
          &Counts::frees },
        { "new[]",
          []
          {
              auto* p = new double[9];
              keep (p);
              delete[] p;
          },
          &Counts::allocations },
        { "vector growth",
          []
          {
              std::vector<int> v;
              // An empty vector has no room, so the first push_back must allocate.
              v.push_back (1);
              keep (v.data());
          },
          &Counts::allocations },
        { "mutex",
          []
          {
              std::mutex m;
              // Nobody else holds the mutex: taking a free lock must count too, not only a wait
              // that blocks.
              std::lock_guard<std::mutex> lock (m);
          },
          &Counts::mutexWaits },
        { "framework lock",
          []
          {
              juce::CriticalSection section;
              const juce::ScopedLock lock (section);
          },
          &Counts::mutexWaits },
        { "shared mutex",
          []
          {
              std::shared_mutex m;
              std::shared_lock<std::shared_mutex> lock (m);
          },
          &Counts::rwlockWaits },
        { "condition variable",
          []
          {
              std::mutex m;
              std::condition_variable v;
              std::unique_lock<std::mutex> lock (m);
              // Nobody notifies, so the time limit ends the wait. The mutex is locked as well, but
              // this row looks only at conditionWaits.
              v.wait_for (lock, std::chrono::microseconds (10));
          },
          &Counts::conditionWaits },
        { "framework event",
          []
          {
              juce::WaitableEvent event;
              event.wait (1);
          },
          &Counts::conditionWaits },
        { "semaphore",
          []
          {
              sem_t s;
              // Starts at 1, so sem_wait returns at once; the call itself must be counted.
              sem_init (&s, 0, 1);
              sem_wait (&s);
              sem_destroy (&s);
          },
          &Counts::semaphoreWaits },
    };

    // Above zero rather than an exact number, since a library may make more calls than the row
    // shows.
    for (const auto& canary : canaries)
        EXPECT_GT (countOnAudioThread (canary.work).*canary.counter, 0) << canary.name;

    // Threads that did not mark themselves are not counted.
    audiothread::resetCounts();
    keep (new int (1));
    EXPECT_EQ (audiothread::counts().total(), 0);
}

TEST (RealtimeSafety, AudioThreadNeitherAllocatesNorWaitsWhileTheHostMovesEverything)
{
    ZarvProcessor processor;
    // Calling prepareToPlay directly does not set the rate and block size that the JUCE base class
    // reports, so they are set first, as a host would.
    processor.setRateAndBufferSizeDetails (rate, preparedBlockSize);
    processor.prepareToPlay (rate, preparedBlockSize);

    // Two states with different positions and levels, so that alternating between them changes
    // something at each restore.
    const juce::MemoryBlock states[] = { learnedState (60.0f, 1.0f), learnedState (10.0f, 0.2f) };
    const auto hits = drumsignals::pattern (rate, 3.0);
    // Allocated up front; the audio thread only points its blocks into this memory.
    juce::AudioBuffer<float> storage (2, largestBlock);
    std::atomic<int> bypassRequests { 0 }; // each one bypasses the next few blocks
    std::atomic<bool> finished { false };
    std::atomic<int> blocksDone { 0 };
    int bypassedBlocks = 0; // read after the join

    audiothread::resetCounts();
    std::thread audio (
        [&]
        {
            std::mt19937 random (11);
            std::uniform_int_distribution<int> sizes (0, largestBlock);
            juce::MidiBuffer midi;
            size_t read = 0;
            int requestsSeen = 0, bypassLeft = 0;

            // Set after the generator, the MIDI buffer and the counters are built, so only the
            // block loop and what follows it are counted.
            audiothread::ScopedMark mark;
            for (int b = 0; b < audioBlocks; ++b)
            {
                const auto n = sizes (random);
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
                // After the silent part, read carries the place in the pattern from block to block
                // and wraps at its end.
                if (b < silentBlocks)
                    block.clear();
                else
                    for (int s = 0; s < n; ++s, read = (read + 1) % hits.size())
                        for (int c = 0; c < 2; ++c)
                            block.setSample (c, s, hits[read]);

                // Compares with the last number seen, so requests that arrive between two blocks
                // merge: going from 4 to 6 still bypasses 3 blocks, and a new request during a
                // bypass starts the 3 again.
                if (const auto requests = bypassRequests.load(); requests != requestsSeen)
                {
                    requestsSeen = requests;
                    bypassLeft = 3;
                }
                if (bypassLeft > 0)
                {
                    --bypassLeft;
                    processor.processBlockBypassed (block, midi);
                    ++bypassedBlocks;
                }
                else
                {
                    processor.processBlock (block, midi);
                }
                // Published after the block is done; the host loop paces itself by this number.
                blocksDone.store (b + 1);
            }
            finished.store (true);
        });

    // The host's side: automation, the bypass switch, project loads and saves, all at once,
    // every few blocks.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> positions (0.0f, 100.0f);
    int moves = 0, restores = 0, saves = 0, toggles = 0;
    juce::MemoryBlock saved;
    for (int seen = 0; ! finished.load();)
    {
        // Waits for at least three more blocks: after seen = 100 the next round starts at 103 or
        // later. This thread is not marked, so its sleeps, locks and allocations do not count.
        if (blocksDone.load() < seen + 3)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (10));
            continue;
        }
        seen = blocksDone.load();

        setControl (processor, positions (random));
        ++moves;
        if (moves % 20 == 0)
        {
            bypassRequests.fetch_add (1);
            ++toggles;
        }
        if (moves % 5 == 0)
        {
            // The number of restores doubles as the index: even picks the first state, odd the
            // second.
            const auto& state = states[(size_t) restores % 2];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }
        // 11 shares no factor with 5, so saves mostly fall on rounds without a restore; both first
        // meet at move 55.
        if (moves % 11 == 0)
        {
            processor.getStateInformation (saved);
            ++saves;
        }
    }
    // Must come before the checks: bypassedBlocks is a plain int that the audio thread writes.
    audio.join();

    const auto counted = audiothread::counts();
    EXPECT_EQ (counted.total(), 0) << counted;
    EXPECT_EQ (blocksDone.load(), audioBlocks);
    // The other thread really did race the audio thread.
    EXPECT_GT (restores, 200);
    // The stricter of the two limits: 101 toggles take 2020 moves, which already bring 404
    // restores.
    EXPECT_GT (toggles, 100);
    // Most blocks must take the normal path. With three blocks or more per move there are at most
    // 33333 moves, so 1666 toggles and 4998 bypassed blocks, well below 25000.
    EXPECT_LT (bypassedBlocks, audioBlocks / 4);
    std::cout << "[ counted  ] " << audioBlocks << " blocks: " << counted << "; host thread: " << moves
              << " control moves, " << toggles << " bypass toggles, " << restores << " restores, " << saves
              << " saves; " << bypassedBlocks << " blocks bypassed\n";
}
