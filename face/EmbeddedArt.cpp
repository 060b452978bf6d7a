/*
 * Wraps JUCE's generated binary resource functions in one table, built on the first call.
 */
#include "EmbeddedArt.h"

#include "BinaryData.h"

const facekit::ArtSource& embeddedArt()
{
    static const facekit::ArtSource table { BinaryData::namedResourceList, BinaryData::namedResourceListSize,
                                            BinaryData::getNamedResource };
    return table;
}
