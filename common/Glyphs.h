#pragma once

#include "ArtStore.h"

namespace facekit
{

/** Draws text cut from the shared character sheet, one glyph as high as the area per character;
    without a usable sheet it draws the text in the kit font instead. Returns the width used: the
    glyph run's, or the area's on the font path. */
float drawGlyphText (juce::Graphics& g, const KitArt& art, const juce::String& text,
                     juce::Rectangle<float> area, int justification, float scale, juce::Colour colour);

} // namespace facekit
