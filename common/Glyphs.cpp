/*
 * Draws one line of text from a sheet of equal-width character cells, or in the kit font when the
 * sheet cannot be used. Each check that fails takes the font path before anything is drawn, so a
 * text is never half glyphs and half font. Past the checks, the cell size gives a run width, the
 * justification gives the start, and the loop steps one glyph per character.
 */
#include "Glyphs.h"

#include "Look.h"

namespace facekit
{

namespace
{
// The order a sheet is cut in when no document names one: digits, point, signs and space.
const char* const builtInOrder = "0123456789.-+ ";

float drawWithFont (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    int justification, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (kitFont (area.getHeight()));
    g.drawText (text, area, juce::Justification (justification), false);
    return area.getWidth();
}
} // namespace

float drawGlyphText (juce::Graphics& g, const KitArt& art, const juce::String& text,
                     juce::Rectangle<float> area, int justification, float scale, juce::Colour colour)
{
    if (art.glyphs == nullptr || art.glyphs->highest() == 0 || text.isEmpty())
        return drawWithFont (g, text, area, justification, colour);

    auto order = art.docs.glyphOrder (builtInOrder);
    auto& sheet = art.glyphs->imageFor (scale);

    if (! sheet.isValid() || order.isEmpty())
        return drawWithFont (g, text, area, justification, colour);

    // Whole-pixel cells: a sheet 282 wide with 14 characters gives cells of 20, and a sheet
    // narrower than its order gives 0.
    auto cellWidth = sheet.getWidth() / order.length();
    auto cellHeight = sheet.getHeight();

    if (cellWidth <= 0 || cellHeight <= 0)
        return drawWithFont (g, text, area, justification, colour);

    // Glyphs keep the cell's proportions: a 20 by 40 cell in an area 30 high is 15 wide, so four
    // characters run to 60. A run wider than the area is not shrunk.
    auto glyphWidth = area.getHeight() / (float) cellHeight * (float) cellWidth;
    auto runWidth = (float) text.length() * glyphWidth;
    juce::Justification layout (justification);
    auto x = area.getX();

    if (layout.testFlags (juce::Justification::horizontallyCentred))
        x += (area.getWidth() - runWidth) / 2.0f;
    else if (layout.testFlags (juce::Justification::right))
        x += area.getWidth() - runWidth;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (auto character : text)
    {
        // The exact character is tried first, so upper case stands in only where the sheet has no
        // lower case.
        auto index = order.indexOfChar (character);

        if (index < 0)
            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (character));

        // A character the sheet lacks leaves a gap one glyph wide.
        if (index >= 0)
            art.glyphs->drawFrame (g, { x, area.getY(), glyphWidth, area.getHeight() }, scale, index,
                                   order.length());

        x += glyphWidth;
    }

    return runWidth;
}

} // namespace facekit
