/*
 * Finds which grid tiles of a picture hold anything visible and remembers the answer per picture.
 * Both queries go through one cache lookup, which scans the pixels the first time a picture is
 * seen.
 */
#include "PaintedTiles.h"

PaintedTiles::Entry& PaintedTiles::entryFor (const juce::Image& picture)
{
    // Keyed by the pixel data's address, so image handles that share pixels share an entry; pixels
    // changed later are not scanned again.
    const auto* key = picture.getPixelData();
    auto found = entries.find (key);

    if (found == entries.end())
    {
        Entry entry { picture, find (picture) };
        std::int64_t painted = 0;

        for (auto& tile : entry.tiles)
            painted += tile.getWidth() * (std::int64_t) tile.getHeight();

        // Sparse means strictly less than half painted: of 10000 pixels, 4999 qualify and 5000 do
        // not. The 64-bit products avoid overflow on large pictures.
        entry.sparse = painted * 2 < picture.getWidth() * (std::int64_t) picture.getHeight();
        found = entries.emplace (key, std::move (entry)).first;
    }

    return found->second;
}

const juce::RectangleList<int>& PaintedTiles::of (const juce::Image& picture)
{
    return entryFor (picture).tiles;
}

bool PaintedTiles::worthClipping (const juce::Image& picture)
{
    return entryFor (picture).sparse;
}

juce::RectangleList<int> PaintedTiles::find (const juce::Image& picture)
{
    const auto bounds = picture.getBounds();

    // Without an alpha channel every pixel is opaque, so the full bounds are the answer.
    if (! picture.isValid() || ! picture.hasAlphaChannel())
        return juce::RectangleList<int> (bounds);

    juce::RectangleList<int> tiles;
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    // Tiles stay on the grid, so that they merge into few rectangles; a tile counts as painted
    // when a painted pixel lies within the margin around it.
    for (int top = 0; top < bounds.getHeight(); top += tileSize)
    {
        for (int left = 0; left < bounds.getWidth(); left += tileSize)
        {
            const auto tile = juce::Rectangle<int> (left, top, tileSize, tileSize).getIntersection (bounds);
            const auto reach = tile.expanded (margin).getIntersection (bounds);
            auto painted = false;

            // Both loops stop at the first pixel that is not fully transparent.
            for (int y = reach.getY(); y < reach.getBottom() && ! painted; ++y)
                for (int x = reach.getX(); x < reach.getRight() && ! painted; ++x)
                    painted = pixels.getPixelColour (x, y).getAlpha() != 0;

            if (painted)
                tiles.add (tile);
        }
    }

    tiles.consolidate();
    return tiles;
}
