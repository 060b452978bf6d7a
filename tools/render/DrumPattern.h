#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
/** The generated drum pattern (kicks, snares, hats) on every channel: material with the hits and
    gaps of a drum-room recording, when no file is at hand. The same arguments give the same samples. */
juce::AudioBuffer<float> makeDrumPattern (double sampleRate, int numChannels, double seconds);
} // namespace render
