#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
/** How many whole sample frames of an uncompressed WAV or AIFF file are actually in the file,
    found from its data chunk and the file's size, so that a header claiming more (a truncated
    copy, or a lying length) is not believed: 0 for a file cut before its data chunk. Nothing for
    other formats or unreadable chunks. */
std::optional<juce::int64> framesInFile (const juce::File& file);

/** A WAV encoding that is well formed but that the reader does not take, named for the user
    ("64-bit floating-point"), or nothing. */
std::optional<juce::String> unsupportedWavEncoding (const juce::File& file);

/** What decoding a FLAC file from its start finds. */
struct FlacDecoding
{
    juce::int64 framesDecoded = 0; // before the first damaged or missing frame
    bool damaged = false;          // decoding stopped short of the stream's end, or a frame was bad
};

/** Decodes the whole FLAC file once; nothing when it is not a FLAC stream. */
std::optional<FlacDecoding> decodeFlac (const juce::File& file);
} // namespace render
