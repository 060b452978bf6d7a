#pragma once

#include "CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace render
{
/** The audio a run renders and what it is. Reading past the end gives silence. */
struct RenderSource
{
    std::unique_ptr<juce::PositionableAudioSource> audio;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    juce::String warning; // for the user, when the file is not quite what its header says
};

constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

/** The input file of the options (or the demo pattern); fails on a file that cannot be read or
    has other than one or two channels. */
juce::Result openSource (const RenderOptions& options, RenderSource& source);
} // namespace render
