/*
 * Compares two pictures channel by channel in a single pass, adding the differences up for the
 * whole picture and for each tile. The sums then become a mean, the worst tile with its position,
 * and the largest single difference, which describe puts into words for a failing test.
 */
#include "PictureDifference.h"

#include <array>
#include <vector>

PictureDifference PictureDifference::between (const juce::Image& picture, const juce::Image& reference)
{
    PictureDifference d;
    d.sameSize = picture.isValid() && picture.getBounds() == reference.getBounds();

    if (! d.sameSize)
        return d;

    const auto w = picture.getWidth(), h = picture.getHeight();
    const auto tilesAcross = (w + tileSize - 1) / tileSize;
    const auto tilesDown = (h + tileSize - 1) / tileSize;
    std::vector<std::array<double, 4>> tiles ((size_t) (tilesAcross * tilesDown));
    // Counted per tile because those at the right and bottom edges may be cut short, and dividing
    // by a full tile would understate their error.
    std::vector<int> tilePixels ((size_t) (tilesAcross * tilesDown));
    std::array<double, 4> whole {};
    const juce::Image::BitmapData a (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Premultiplied, as drawn: a nearly clear pixel's colour counts for little.
            const auto p = a.getPixelColour (x, y).getPixelARGB(), q = b.getPixelColour (x, y).getPixelARGB();
            const std::array<int, 4> diff { std::abs (p.getRed() - q.getRed()),
                                            std::abs (p.getGreen() - q.getGreen()),
                                            std::abs (p.getBlue() - q.getBlue()),
                                            std::abs (p.getAlpha() - q.getAlpha()) };
            const auto t = (size_t) ((y / tileSize) * tilesAcross + x / tileSize);
            ++tilePixels[t];

            for (size_t c = 0; c < diff.size(); ++c)
            {
                whole[c] += diff[c];
                tiles[t][c] += diff[c];
                d.largestPixel = juce::jmax (d.largestPixel, diff[c]);
            }
        }

    // Keeps the worst channel's mean: red off by 4 everywhere with the rest equal gives 4, not 1.
    for (auto sum : whole)
        d.mean = juce::jmax (d.mean, sum / ((double) w * h));

    for (size_t t = 0; t < tiles.size(); ++t)
        for (auto sum : tiles[t])
            if (sum / tilePixels[t] > d.worstTile)
            {
                d.worstTile = sum / tilePixels[t];
                // Turns the index back into the tile's top left pixel: with 3 tiles across, index
                // 5 is column 2, row 1. Equal tiles keep the first found.
                d.worstTileAt = { (int) t % tilesAcross * tileSize, (int) t / tilesAcross * tileSize };
            }

    return d;
}

juce::String PictureDifference::describe() const
{
    if (! sameSize)
        return "not the reference's size";

    return "mean " + juce::String (mean, 3) + ", worst tile " + juce::String (worstTile, 2) + " at " +
           worstTileAt.toString() + ", largest pixel " + juce::String (largestPixel);
}
