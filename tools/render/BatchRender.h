#pragma once

#include "RenderJob.h"

#include <vector>

namespace render
{
/** One input of a batch, its output and how its render went. */
struct BatchItem
{
    juce::File input;
    juce::File output;
    juce::Result result = juce::Result::ok();
    RenderSummary summary;
};

/** The items for rendering the options' inputs into their output directory, each as a WAV of the
    input's name; fails when two inputs would write the same output. */
juce::Result planBatch (const RenderOptions& options, std::vector<BatchItem>& items);

/** How many renders run at once: the asked number, or one per core; never more than the items. */
int batchJobs (const RenderOptions& options, size_t numItems);

/** Renders every item with the options (input and output replaced) on up to `jobs` threads, one
    processor each, and records each item's result; a failed item leaves the others' outputs as
    they would be without it. `progress` is called on the calling thread, about ten times a
    second, with the batch's progress in seconds of audio (estimated for inputs not yet open). */
void renderBatch (const RenderOptions& options, std::vector<BatchItem>& items, int jobs,
                  const ProgressCallback& progress);
} // namespace render
