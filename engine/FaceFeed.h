#pragma once

#include <atomic>
#include <cstdint>

/** What the audio thread publishes for the face, once per block and without locks: the block's
    largest gain reduction, the input's three band peaks and a block counter. The peaks only rise
    until a reader takes them, so a reading holds the largest values since the last one. */
class FaceFeed
{
public:
    /** One frame's take: the reduction in dB, the band peaks linear (full scale 1.0). All 0 when
        no block ran since the reader last looked. */
    struct Reading
    {
        bool newBlocks = false;
        float grDb = 0.0f;
        float low = 0.0f;
        float mid = 0.0f;
        float high = 0.0f;
    };

    /** What a take does with peaks when no block was counted since the reader last looked. A peak
        raised in the middle of a block is then kept for the take that sees the block counted; a
        reader that shows nothing of such a block drops it. */
    enum class Unseen
    {
        keep,
        drop
    };

    /** Audio thread, after a processed block. */
    void publishBlock (float reductionDb, float low, float mid, float high) noexcept
    {
        raiseTo (grPeakDb, reductionDb);
        raiseTo (lowPeak, low);
        raiseTo (midPeak, mid);
        raiseTo (highPeak, high);
        blockCounter.fetch_add (1);
    }

    /** Audio thread, after a bypassed block: no reduction, the band peaks left as they are. */
    void publishBypassedBlock() noexcept
    {
        grPeakDb.store (0.0f);
        blockCounter.fetch_add (1);
    }

    /** Message thread. When a block ran since `lastSeenBlock`, takes each peak by exchanging it
        with 0; `lastSeenBlock` becomes the count now. The counter is read first: a block raises its
        peaks before it counts itself, so a reading holds the peaks of every block it counts (and
        perhaps some of the next one's). */
    Reading take (std::int32_t& lastSeenBlock, Unseen unseen = Unseen::keep) noexcept
    {
        Reading reading;
        const auto counter = blockCounter.load();
        reading.newBlocks = counter != lastSeenBlock;
        lastSeenBlock = counter;

        if (reading.newBlocks)
        {
            reading.grDb = grPeakDb.exchange (0.0f);
            reading.low = lowPeak.exchange (0.0f);
            reading.mid = midPeak.exchange (0.0f);
            reading.high = highPeak.exchange (0.0f);
        }
        else if (unseen == Unseen::drop)
        {
            grPeakDb.store (0.0f);
            lowPeak.store (0.0f);
            midPeak.store (0.0f);
            highPeak.store (0.0f);
        }

        return reading;
    }

    /** Raises an atomic to a value; never lowers it and ignores NaN. */
    static void raiseTo (std::atomic<float>& atomic, float value) noexcept
    {
        auto current = atomic.load();
        while (value > current && ! atomic.compare_exchange_weak (current, value))
        {
        }
    }

    std::atomic<float> grPeakDb { 0.0f };
    std::atomic<float> lowPeak { 0.0f };
    std::atomic<float> midPeak { 0.0f };
    std::atomic<float> highPeak { 0.0f };
    std::atomic<std::int32_t> blockCounter { 0 };
};
