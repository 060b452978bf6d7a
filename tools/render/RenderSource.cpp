#include "RenderSource.h"

#include "DrumPattern.h"
#include "SourceExtent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
namespace
{
RenderSource demoSource()
{
    auto pattern = makeDrumPattern (demoSampleRate, 2, demoSeconds);
    RenderSource source;
    source.sampleRate = demoSampleRate;
    source.numChannels = pattern.getNumChannels();
    source.lengthInSamples = pattern.getNumSamples();
    source.audio = std::make_unique<juce::MemoryAudioSource> (pattern, true);
    return source;
}

juce::Result openFile (const juce::File& file, RenderSource& source)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        return juce::Result::fail (name + (file.isDirectory() ? " is a directory" : " does not exist"));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + name + ": not a readable WAV, AIFF or FLAC file");

    const auto channels = (int) reader->numChannels;
    if (channels != 1 && channels != 2)
        return juce::Result::fail (name + " has " + juce::String (channels) +
                                   " channels; only mono and stereo files can be rendered");
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return juce::Result::fail ("cannot read " + name +
                                   ": its header gives no usable sample rate or length");

    source.sampleRate = reader->sampleRate;
    source.numChannels = channels;
    source.lengthInSamples = reader->lengthInSamples;

    // A truncated copy, or a header that claims gigabytes, would be rendered as silence to its
    // claimed end: render what is there instead, and say so.
    if (const auto present = framesInFile (file); present && *present < reader->lengthInSamples)
    {
        source.lengthInSamples = *present;
        source.warning = name + " is shorter than its header claims (" + juce::String (*present) + " of " +
                         juce::String (reader->lengthInSamples) + " frames are there); rendering those";
    }
    source.audio = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    return juce::Result::ok();
}
} // namespace

juce::Result openSource (const RenderOptions& options, RenderSource& source)
{
    if (options.demo)
    {
        source = demoSource();
        return juce::Result::ok();
    }
    return openFile (options.input, source);
}
} // namespace render
