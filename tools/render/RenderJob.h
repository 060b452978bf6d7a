#pragma once

#include "CommandLine.h"

#include <functional>

namespace render
{
/** What a finished render measured. */
struct RenderSummary
{
    juce::File output;
    double seconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;
    bool bypassed = false;
    double position = 0.0;           // where the control stood, 0..100
    float peakIn = 0.0f;             // linear
    float peakOut = 0.0f;            // linear
    float largestReductionDb = 0.0f; // the largest gain reduction of any block
    double startPartLevelDb = 0.0;   // as the first block found it (from a loaded state)
    double startPartSeconds = 0.0;
    double partLevelDb = 0.0; // learned by the end
    double partSeconds = 0.0;
    double outputGainDb = 0.0;
    juce::String warning; // something the user should know about the input, or empty
};

/** Called after each block with the audio rendered so far and the whole length, in seconds. */
using ProgressCallback = std::function<void (double secondsDone, double secondsTotal)>;

/** Renders the options' input through the product's processor, block by block as a host would,
    into the output file (and the state file, when asked). On failure nothing is written. */
juce::Result render (const RenderOptions& options, RenderSummary& summary, const ProgressCallback& progress);

/** The summary as one line for the user. */
juce::String describe (const RenderSummary& summary);
} // namespace render
