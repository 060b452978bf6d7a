#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** The device pixels that the scene's layers are composited into by our own code. The renderer
    blends every layer pixel by pixel through its general paths; here a row of a picture is blended
    at once, with the renderer's own arithmetic, so that a copied layer lands on the same bytes. It
    keeps its clip as whole device pixels and an opacity; what only the renderer draws (a picture
    resampled at no whole density, a clip to a noise mask) it draws into the same pixels through a
    context of its own.

    Where the context is the software renderer's over a picture with an alpha channel (a window's
    on this system), under a clip of rectangles and a transform that only scales and moves by
    whole pixels, the layers are composited straight into that picture. Elsewhere they are
    composited into a picture of its own, which the context then only copies. Message thread
    only. */
class SceneCanvas
{
public:
    /** Starts a paint of what is under the context's clip, in its pixels times its physical
        scale: the device's pixels. In the context's picture it starts as that picture stands; in
        its own, clear but where the first layer surely covers it with opaque pixels, the device
        area `opaqueCover`. False when the clip is empty: then nothing is drawn until the next
        paint. */
    bool begin (juce::Graphics& g, juce::Rectangle<int> opaqueCover);
    /** Hands what was composited to the context, pixel for pixel, unless it went into the
        context's own picture. */
    void finish (juce::Graphics& g);

    /** Keeps the memory for one scale of the scene on the device: a new one gives back what the
        old one needed. */
    void useScale (float deviceScale);

    float physicalScale() const noexcept { return physical; }
    /** Where the clip leaves anything to draw, in device pixels. */
    juce::Rectangle<int> clipBounds() const { return state().clip.getBounds(); }

    /** Saves the clip and opacity, and restores them when it goes. */
    class ScopedState
    {
    public:
        explicit ScopedState (SceneCanvas& c) : canvas (c) { canvas.save(); }
        ~ScopedState() { canvas.restore(); }

        ScopedState (const ScopedState&) = delete;
        ScopedState& operator= (const ScopedState&) = delete;

    private:
        SceneCanvas& canvas;
    };

    // The clip, in device pixels.
    void reduceClip (juce::Rectangle<int> area);
    void reduceClip (const juce::RectangleList<int>& area);
    void excludeClip (juce::Rectangle<int> area);
    /** Reduces the clip to a picture's alpha drawn through a transform to the device, as the
        renderer does: what is drawn after it, until the state is restored, the renderer draws. */
    void reduceClip (const juce::Image& mask, const juce::AffineTransform& maskToDevice);

    /** The opacity of what is drawn, as the renderer takes it: in 255ths. */
    void setOpacity (float opacity);

    /** Draws part of a picture with its corner on a device pixel, pixel for pixel. */
    void copy (const juce::Image& picture, juce::Rectangle<int> part, juce::Point<int> corner);
    /** Draws part of a picture as `copy` does, only inside a path's antialiased outline, as the
        renderer clips to it. */
    void copyInside (const juce::Image& picture, juce::Rectangle<int> part, juce::Point<int> corner,
                     const juce::Path& outline, const juce::AffineTransform& outlineToDevice);
    /** Draws a picture through a transform to the device, as the renderer draws it. */
    void drawTransformed (const juce::Image& picture, const juce::AffineTransform& pictureToDevice);

private:
    struct State
    {
        juce::RectangleList<int> clip;
        float opacity = 1.0f;
        // Set while the renderer draws, for a clip that only it keeps.
        bool rendererClipped = false;
    };

    /** Starts straight in the context's picture, where it can; false where it cannot. */
    bool beginInContextPicture (juce::Graphics& g);
    State& state() noexcept { return states.back(); }
    const State& state() const noexcept { return states.back(); }
    void save();
    void restore();
    /** The renderer's context over the canvas, its clip the state's. */
    juce::Graphics& renderer();
    void blendRows (const juce::Image::BitmapData& source, juce::Rectangle<int> sourceRows,
                    juce::Point<int> offset);

    float scale = 0.0f, physical = 1.0f;
    juce::Rectangle<int> area;
    bool opaque = false, inContextPicture = false;
    // Composited into: the canvas's own picture, or the context's.
    juce::Image own, copied, target;
    // The levels of an outline's antialiased inside, for copyInside.
    juce::Image coverage;
    // The target's pixel for device pixel (0, 0).
    juce::Point<int> origin;
    // A faded opaque picture's row, widened to four bytes a pixel before it is blended.
    std::vector<std::uint8_t> wideRow;
    std::vector<State> states;
    // The renderer's context and the depth of the state it was made in.
    std::unique_ptr<juce::Graphics> context;
    std::size_t contextDepth = 0;
};
