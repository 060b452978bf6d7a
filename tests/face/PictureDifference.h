#pragma once

#include <juce_graphics/juce_graphics.h>

/** How far a picture is from a reference of the same size, in 8-bit steps of each channel
    (premultiplied): over the whole picture, over its worst tile (where one moved, missing or mis-faded
    layer shows, however small), and at its worst pixel. */
struct PictureDifference
{
    static constexpr int tileSize = 8;

    static PictureDifference between (const juce::Image& picture, const juce::Image& reference);

    /** Within the renderer's rounding: a mean under one step, no tile over three. */
    bool withinRounding() const noexcept { return sameSize && mean <= 1.0 && worstTile <= 3.0; }

    juce::String describe() const;

    bool sameSize = false;
    /** The mean of the channel with the largest mean difference. */
    double mean = 0.0;
    /** The same over the 8-pixel tile where it is largest, and where that tile is. */
    double worstTile = 0.0;
    juce::Point<int> worstTileAt;
    int largestPixel = 0;
};
