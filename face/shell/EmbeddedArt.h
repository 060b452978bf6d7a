#pragma once

#include "ArtStore.h"

#include <vector>

/** The product's embedded resource table: every picture and art document built into the program. */
const facekit::ArtSource& embeddedArt();

/** One embedded picture, decoded, by its resource name ("micL2x_png"); invalid when there is none. */
juce::Image embeddedPicture (const char* name);

/** The embedded resource table with every picture of one stem left out: the editor over it shows
    the fallback face when the stem is one of the scene's. */
class EmbeddedArtWithout
{
public:
    explicit EmbeddedArtWithout (const juce::String& stem);

    EmbeddedArtWithout (const EmbeddedArtWithout&) = delete;
    EmbeddedArtWithout& operator= (const EmbeddedArtWithout&) = delete;

    const facekit::ArtSource& source() const noexcept { return table; }

private:
    std::vector<const char*> names;
    facekit::ArtSource table;
};
