#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Draws a picture that is turned or stretched with the software renderer's own bilinear weights
    and rounding, computed here into a scratch picture of device pixels that the renderer then only
    copies. The renderer's resampler treats every pixel alike through several branches; here a
    stretch is resampled in two passes, a row's weights shared by all its pixels and a column's by
    all rows, and a turn without the renderer's per-span set-up, several times faster for the same
    pixels. Only pictures whose outer two pixels are empty should be drawn so
    (`PaintedTiles::edgesClear`): there the renderer's antialiased edge of the turned rectangle
    draws nothing either. Message thread only. */
class LayerResampler
{
public:
    /** Draws the picture through `pictureToContext` at the context's opacity and under its clip,
        resampling only the device pixels within `painted` (the picture's painted rectangles, in its
        own pixels; null for all of it) that the clip can show. `edgesClear` says that the
        picture's outer two pixels are fully transparent (`PaintedTiles::edgesClear`). False, with nothing drawn, for a picture it would not
        draw as the renderer does: then the caller draws it. */
    bool draw (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& pictureToContext,
               const juce::RectangleList<int>* painted, bool edgesClear);

    /** Keeps the scratch memory for one scale of the scene on the device: a new one gives back
        what the old one needed. */
    void useScale (float deviceScale);

private:
    /** Resamples into `out`, which holds the device pixels of `area`, the pixels of a part of the
        picture's rectangle (in its pixels) that lie on `partOnDevice`. */
    void resample (const juce::Image::BitmapData& source, const juce::Image::BitmapData& out,
                   juce::Rectangle<int> area, juce::Rectangle<float> part, juce::Rectangle<int> partOnDevice,
                   const juce::AffineTransform& deviceToPicture);

    float scale = 0.0f;
    juce::Image scratch;
    juce::Path outline;
    // One row of a stretch: the source rows blended, per channel, and each column's source pixel
    // and weight.
    std::vector<std::uint16_t> blendedRow;
    std::vector<int> columnHiRes;
};
