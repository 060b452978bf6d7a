#include "RenderSource.h"

#include "DrumPattern.h"
#include "SourceExtent.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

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

/** How much of a file decodes, when that is less than its header claims: a WAV or AIFF cut short,
    or a FLAC stream damaged or cut part-way. */
struct ShortFall
{
    juce::int64 frames;
    juce::String why; // completes "N of M frames ..."
};

std::optional<ShortFall> shortFallOf (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto claimed = reader.lengthInSamples;
    if (reader.getFormatName() == juce::FlacAudioFormat().getFormatName())
    {
        const auto decoding = decodeFlac (file);
        if (! decoding)
            return ShortFall { 0, "decode" };
        if (decoding->damaged || decoding->framesDecoded < claimed)
            return ShortFall { juce::jmin (decoding->framesDecoded, claimed),
                               "decode; the rest is damaged or missing" };
        return {};
    }
    // An empty audio chunk counts too: there is nothing to render.
    if (const auto present = framesInFile (file); present && *present < juce::jmax ((juce::int64) 1, claimed))
        return ShortFall { *present, "are there" };
    return {};
}

juce::Result openFile (const juce::File& file, RenderSource& source)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        return juce::Result::fail (name + (file.isDirectory() ? " is a directory" : " does not exist"));

    // The system's reason (no permission, say) rather than a guess at the format.
    if (juce::FileInputStream in (file); in.failedToOpen())
        return juce::Result::fail ("cannot read " + name + ": " + in.getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        if (const auto encoding = unsupportedWavEncoding (file))
            return juce::Result::fail ("cannot read " + name + ": it is a " + *encoding +
                                       " WAV file, which is not supported (convert it to 32-bit float)");
        return juce::Result::fail ("cannot read " + name + ": not a readable WAV, AIFF or FLAC file");
    }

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

    // A truncated or damaged copy, or a header that claims gigabytes, would be rendered as silence
    // to its claimed end: render what decodes instead, and say so.
    if (const auto shortFall = shortFallOf (file, *reader))
    {
        if (shortFall->frames <= 0)
            return juce::Result::fail ("cannot read " + name + ": it holds no audio that can be decoded");
        source.lengthInSamples = shortFall->frames;
        source.warning = name + " is shorter than its header claims (" + juce::String (shortFall->frames) +
                         " of " + juce::String (reader->lengthInSamples) + " frames " + shortFall->why +
                         "); rendering those";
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
