/*
 * Serves pictures from the resource table compiled into the program, and builds reduced tables
 * that reuse its lookup function.
 */
#include "EmbeddedArt.h"

#include "BinaryData.h"

const facekit::ArtSource& embeddedArt()
{
    static const facekit::ArtSource table { BinaryData::namedResourceList, BinaryData::namedResourceListSize,
                                            BinaryData::getNamedResource };
    return table;
}

juce::Image embeddedPicture (const char* name)
{
    auto size = 0;
    const auto* bytes = embeddedArt().get (name, size);
    return bytes != nullptr ? juce::ImageFileFormat::loadFrom (bytes, (size_t) size) : juce::Image();
}

EmbeddedArtWithout::EmbeddedArtWithout (const juce::String& stem)
{
    auto& embedded = embeddedArt();

    for (int i = 0; i < embedded.count; ++i)
    {
        facekit::ArtName parsed;

        // Names that do not parse as art are kept, whatever the stem.
        if (! (facekit::parseArtName (embedded.names[i], parsed) && parsed.stem == stem))
            names.push_back (embedded.names[i]);
    }

    // Taken only after the last push_back, since growth could move the storage this pointer refers
    // to.
    table = { names.data(), (int) names.size(), embedded.get };
}
