/*
 * Generates the pattern once and copies it to every channel, so a stereo buffer has the same
 * samples left and right.
 */
#include "DrumPattern.h"

#include "DrumSignals.h"

namespace render
{
juce::AudioBuffer<float> makeDrumPattern (double sampleRate, int numChannels, double seconds)
{
    const auto pattern = drumsignals::pattern (sampleRate, seconds);
    juce::AudioBuffer<float> buffer (numChannels, (int) pattern.size());
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, pattern.data(), (int) pattern.size());
    return buffer;
}
} // namespace render
