#include "PaintedTiles.h"

#include <vector>

namespace
{
using Tile = juce::Rectangle<int>;

bool mergeable (Tile a, const Tile& b)
{
    return a.enlargeIfAdjacent (b);
}

/** Merges tiles listed row by row, left to right, into the very rectangles the framework's
    consolidation makes of them, so that a clip built from them is the same: it merges the first
    adjacent pair from the start each time. Its restarts cost cubic time on pictures of thousands
    of tiles; here only the rectangle just grown can have become the partner of one before it. */
juce::RectangleList<int> mergedAsConsolidated (std::vector<Tile> tiles)
{
    size_t i = 0;

    while (i + 1 < tiles.size())
    {
        auto j = tiles.size() - 1;

        while (j > i && ! mergeable (tiles[i], tiles[j]))
            --j;

        if (j == i)
        {
            ++i;
            continue;
        }

        tiles[i].enlargeIfAdjacent (tiles[j]);
        tiles.erase (tiles.begin() + (std::ptrdiff_t) j);

        for (size_t k = 0; k < i; ++k)
        {
            if (mergeable (tiles[k], tiles[i]))
            {
                i = k;
                break;
            }
        }
    }

    juce::RectangleList<int> merged;
    merged.ensureStorageAllocated ((int) tiles.size());

    // Grid tiles never overlap, so adding them keeps their order.
    for (auto& tile : tiles)
        merged.addWithoutMerging (tile);

    return merged;
}

/** Whether each pixel of a row is not fully transparent, for the formats that have alpha. */
bool paintedAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    const auto* p = pixels.getPixelPointer (x, y);
    return pixels.pixelFormat == juce::Image::SingleChannel
               ? *p != 0
               : reinterpret_cast<const juce::PixelARGB*> (p)->getAlpha() != 0;
}
} // namespace

void PaintedTiles::forgetUnused()
{
    // A picture no one else holds any more (a copy for a size that went, a density replaced) is
    // never drawn again: its tiles go with it.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.picture.getReferenceCount() == 1 ? entries.erase (it) : std::next (it);
}

PaintedTiles::Entry& PaintedTiles::entryFor (const juce::Image& picture)
{
    const auto* key = picture.getPixelData();
    auto found = entries.find (key);

    if (found == entries.end())
    {
        forgetUnused();
        Entry entry { picture, find (picture) };
        std::int64_t painted = 0;

        for (auto& tile : entry.tiles)
            painted += tile.getWidth() * (std::int64_t) tile.getHeight();

        entry.sparse = painted * 5 < 4 * picture.getWidth() * (std::int64_t) picture.getHeight();
        entry.clearEdges = edgesClearIn (picture);
        entry.opaque = findOpaque (picture);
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

bool PaintedTiles::edgesClear (const juce::Image& picture)
{
    return entryFor (picture).clearEdges;
}

const juce::RectangleList<int>& PaintedTiles::opaqueTiles (const juce::Image& picture)
{
    return entryFor (picture).opaque;
}

juce::RectangleList<int> PaintedTiles::findOpaque (const juce::Image& picture)
{
    const auto bounds = picture.getBounds();

    if (! picture.isValid())
        return {};

    if (! picture.hasAlphaChannel())
        return juce::RectangleList<int> (bounds);

    if (picture.getFormat() != juce::Image::ARGB)
        return {};

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    std::vector<Tile> tiles;

    for (int top = 0; top < bounds.getHeight(); top += tileSize)
        for (int left = 0; left < bounds.getWidth(); left += tileSize)
        {
            const auto tile = Tile (left, top, tileSize, tileSize).getIntersection (bounds);
            auto opaque = true;

            for (int y = tile.getY(); y < tile.getBottom() && opaque; ++y)
                for (int x = tile.getX(); x < tile.getRight() && opaque; ++x)
                    opaque = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                                 ->getAlpha() == 255;

            if (opaque)
                tiles.push_back (tile);
        }

    return mergedAsConsolidated (std::move (tiles));
}

bool PaintedTiles::edgesClearIn (const juce::Image& picture)
{
    constexpr int ring = 2;
    const auto inner = picture.getBounds().reduced (ring);

    if (! picture.isValid() || ! picture.hasAlphaChannel() || inner.isEmpty())
        return false;

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        // Only the ring: a row through the inside is read at its two ends.
        const auto through = y >= inner.getY() && y < inner.getBottom();

        for (int x = 0; x < pixels.width; x = through && x == ring - 1 ? inner.getRight() : x + 1)
            if (paintedAt (pixels, x, y))
                return false;
    }

    return true;
}

juce::RectangleList<int> PaintedTiles::find (const juce::Image& picture)
{
    const auto bounds = picture.getBounds();

    if (! picture.isValid() || ! picture.hasAlphaChannel())
        return juce::RectangleList<int> (bounds);

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto width = bounds.getWidth();
    std::vector<Tile> tiles;
    // Per row of tiles, the painted columns within the margin above and below it, counted from
    // the left, so that a tile's reach is looked up rather than scanned again for each tile.
    std::vector<int> paintedBefore ((size_t) width + 1);

    // Tiles stay on the grid, so that they merge into few rectangles; a tile counts as painted
    // when a painted pixel lies within the margin around it.
    for (int top = 0; top < bounds.getHeight(); top += tileSize)
    {
        const auto rows = Tile (0, top, width, tileSize).expanded (0, margin).getIntersection (bounds);

        for (int x = 0; x < width; ++x)
        {
            auto painted = false;

            for (int y = rows.getY(); y < rows.getBottom() && ! painted; ++y)
                painted = paintedAt (pixels, x, y);

            paintedBefore[(size_t) x + 1] = paintedBefore[(size_t) x] + (painted ? 1 : 0);
        }

        for (int left = 0; left < width; left += tileSize)
        {
            const auto tile = Tile (left, top, tileSize, tileSize).getIntersection (bounds);
            const auto reach = tile.expanded (margin).getIntersection (bounds);

            if (paintedBefore[(size_t) reach.getRight()] > paintedBefore[(size_t) reach.getX()])
                tiles.push_back (tile);
        }
    }

    return mergedAsConsolidated (std::move (tiles));
}
