#include "BatchRender.h"

#include "AddressSpace.h"

#include "CommandLineParts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace render
{
namespace
{
// What one more render at once takes of the address space, measured: its thread's stack (8 MiB),
// the allocator's arena for the thread (64 MiB reserved) and the processor (about 24 MiB).
constexpr juce::int64 addressSpacePerJob = 96 << 20;

// How often the calling thread reports the batch's progress.
constexpr auto progressInterval = std::chrono::milliseconds (100);

/** One item's progress, written by its worker and summed by the calling thread. */
struct ItemProgress
{
    std::atomic<double> done { 0.0 };
    std::atomic<double> total { 0.0 };
};
} // namespace

juce::Result planBatch (const RenderOptions& options, std::vector<BatchItem>& items)
{
    items.clear();
    std::map<juce::String, juce::File> inputByOutput;
    for (const auto& input : options.inputs)
    {
        const auto output =
            options.outputDirectory.getChildFile (input.getFileNameWithoutExtension() + ".wav");
        const auto key = output.getFullPathName();
        if (const auto other = inputByOutput.find (key); other != inputByOutput.end())
            return juce::Result::fail (commandline::shownPath (other->second) + " and " +
                                       commandline::shownPath (input) + " would both be written to " +
                                       commandline::shown (key));
        inputByOutput.emplace (key, input);
        auto& item = items.emplace_back();
        item.input = input;
        item.output = output;
    }
    return juce::Result::ok();
}

int batchJobs (const RenderOptions& options, size_t numItems)
{
    auto wanted = options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
    // Under an address-space limit (ulimit -v), a render that cannot get its memory would take
    // the program down: only as many at once as the limit holds, and at least one.
    if (const auto left = addressSpaceLeft())
        wanted = (int) std::clamp (*left / addressSpacePerJob, (juce::int64) 1, (juce::int64) wanted);
    return (int) std::max<size_t> (1, std::min ((size_t) wanted, numItems));
}

void renderBatch (const RenderOptions& options, std::vector<BatchItem>& items, int jobs,
                  const ProgressCallback& progress)
{
    std::vector<ItemProgress> itemProgress (items.size());
    std::atomic<size_t> next { 0 };
    size_t finished = 0; // guarded by the mutex, so that the calling thread wakes at the last one
    std::mutex finishing;
    std::condition_variable oneFinished;

    const auto work = [&]
    {
        for (auto i = next++; i < items.size(); i = next++)
        {
            auto& item = items[i];
            auto itemOptions = options;
            itemOptions.input = item.input;
            itemOptions.output = item.output;
            item.result = render (itemOptions, item.summary,
                                  [&slot = itemProgress[i]] (double done, double total)
                                  {
                                      slot.done.store (done, std::memory_order_relaxed);
                                      slot.total.store (total, std::memory_order_relaxed);
                                  });
            const std::scoped_lock lock (finishing);
            ++finished;
            oneFinished.notify_one();
        }
    };

    // Each item counts by its own fraction done, and an item not yet opened as long as the mean
    // of those that are, so that the batch's progress never goes back when one opens.
    const auto report = [&]
    {
        if (! progress)
            return;
        double fractions = 0.0, knownSeconds = 0.0;
        int known = 0;
        for (const auto& slot : itemProgress)
        {
            const auto total = slot.total.load (std::memory_order_relaxed);
            if (total > 0.0)
            {
                fractions += std::min (1.0, slot.done.load (std::memory_order_relaxed) / total);
                knownSeconds += total;
                ++known;
            }
        }
        const auto meanSeconds = known > 0 ? knownSeconds / known : 0.0;
        progress (fractions * meanSeconds, (double) items.size() * meanSeconds);
    };

    // One job runs on this thread, which needs no memory of its own. Where a thread cannot start
    // (the system's limit on threads), the batch runs on those that did, or else on this one; the
    // progress then comes at the end.
    std::vector<std::thread> workers;
    try
    {
        for (int j = 0; j < jobs && jobs > 1; ++j)
            workers.emplace_back (work);
    }
    catch (const std::system_error&)
    {
    }
    if (workers.empty())
        work();

    for (std::unique_lock lock (finishing); finished < items.size();)
    {
        oneFinished.wait_for (lock, progressInterval);
        lock.unlock();
        report();
        lock.lock();
    }
    for (auto& worker : workers)
        worker.join();
    report();
}
} // namespace render
