#pragma once

#include "CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace render
{
/** Audio read from its start, block by block. */
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    /** Fills the whole block with the next frames, and with silence where the audio has ended;
        returns how many of its frames are audio. */
    virtual int read (juce::AudioBuffer<float>& block) = 0;
};

/** The audio a run renders and what it is. */
struct RenderSource
{
    std::unique_ptr<AudioInput> audio;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0; // as the header claims; the audio may end sooner
    juce::String shownName;          // the input as messages name it
};

constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

/** The input file of the options (or the demo pattern); fails on a file that cannot be read, has
    nothing to decode or has other than one or two channels. */
juce::Result openSource (const RenderOptions& options, RenderSource& source);

/** The same from bytes in memory, as the fuzz target reads them. */
juce::Result openSourceBytes (const void* data, size_t size, RenderSource& source);
} // namespace render
