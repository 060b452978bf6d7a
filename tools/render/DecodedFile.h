#pragma once

#include "InputBytes.h"
#include "RenderSource.h"

namespace render
{
/** The audio of a WAV (RF64 too), AIFF, FLAC or Ogg Vorbis file, decoded through libsndfile from
    its bytes: mono or stereo, of integer or floating-point samples. A chained Ogg file is read
    stream after stream, when all have the channels and rate of the first. Fails with a message
    that names the input as `shownName`: for other formats and encodings, other channel counts,
    and a file with no audio that decodes. */
juce::Result openDecodedFile (std::unique_ptr<InputBytes> bytes, const juce::String& shownName,
                              RenderSource& source);

/** The formats and encodings read, for the help and the messages. */
extern const char* const readFormatsText;
} // namespace render
