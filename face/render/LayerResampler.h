#pragma once

#include "SceneCanvas.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

/** Draws a picture that is turned or stretched with the software renderer's own bilinear weights
    and rounding, computed here into a picture of device pixels that the canvas then only copies,
    kept until the picture is drawn through another transform. The renderer's resampler treats
    every pixel alike through several branches; here a stretch is resampled in two passes, a row's
    weights shared by all its pixels and a column's by all rows, and a turn without the renderer's
    per-span set-up, several times faster for the same pixels, and only where the clip to the
    picture's painted tiles can show them. The copy is clipped to the turned rectangle as the
    renderer clips its own drawing, antialiased edge and all, unless the picture's outer pixels are
    empty, where that edge draws nothing. Message thread only. */
class LayerResampler
{
public:
    /** Draws the picture through `pictureToDevice` into the canvas, at its opacity and under its
        clip. `edgesClear` says that the picture's outer two pixels are fully transparent
        (`PaintedTiles::edgesClear`); `painted`, when not null, holds the device rectangles that
        the clip was reduced to, where only the picture is painted. False, with nothing drawn, where
        the renderer would copy the picture rather than resample it (`copiedAt`) or where the
        picture has no alpha channel: then the caller draws it. */
    bool draw (SceneCanvas& canvas, const juce::Image& picture, const juce::AffineTransform& pictureToDevice,
               bool edgesClear, const juce::RectangleList<int>* painted);

    /** True when a picture drawn through this transform (its pixels to the device's) is turned or
        stretched by less than the renderer tolerates: the renderer then copies it pixel for pixel
        rather than resample it, if its position lands near a whole pixel. */
    static bool unscaledOnDevice (const juce::AffineTransform& pictureToDevice);

    /** The device pixel that the renderer copies a picture's corner to when it draws it through
        this transform pixel for pixel; none where it resamples it. */
    static std::optional<juce::Point<int>> copiedAt (const juce::AffineTransform& pictureToDevice);

    /** Keeps the resampled layers and the working memory for one scale of the scene on the
        device: a new one gives back what the old one needed. */
    void useScale (float deviceScale);

    /** Lets go of the layers resampled from pictures that no one else holds any more. */
    void forgetUnused();

private:
    /** A picture resampled through one transform over the device pixels of its whole rectangle. */
    struct Resampled
    {
        juce::Image picture; // held, so that the address of its pixels is not reused meanwhile
        juce::AffineTransform pictureToDevice;
        juce::Rectangle<int> area;
        bool everywhere = false; // resampled all over, not only under its painted parts
        juce::Image pixels;
    };

    /** The picture resampled through this transform: kept from the last draw through the same one,
        or resampled again. */
    const Resampled& resampled (const juce::Image& picture, const juce::AffineTransform& pictureToDevice,
                                juce::Rectangle<int> whole, const juce::RectangleList<int>* painted);

    /** Resamples the parts (device pixels) of `area` into `out`, which holds the area. */
    void resample (const juce::Image::BitmapData& source, const juce::Image::BitmapData& out,
                   juce::Rectangle<int> area, const juce::RectangleList<int>& parts,
                   const juce::AffineTransform& deviceToPicture);

    float scale = 0.0f;
    // The last resampling of each picture drawn; a frame draws each layer through one transform.
    std::map<const juce::ImagePixelData*, Resampled> kept;
    juce::Path outline;
    juce::RectangleList<int> deviceParts;
    // One row of a stretch: the source rows blended, per channel; and each column's and row's
    // source position.
    std::vector<std::uint16_t> blendedRow;
    std::vector<int> columnHiRes, rowHiRes;
};
