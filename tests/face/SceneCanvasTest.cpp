/*
 * Checks that pictures drawn through a SceneCanvas leave the same pixels in a window as plain
 * juce::Graphics calls. Each case is rendered twice onto a fresh window with the same gradient
 * behind it: once directly, in logical pixels under a scaled context, and once through begin, copy
 * and finish, in device pixels. Both routes follow one order, the opaque picture, then the clips,
 * the opacity and the tested picture, so that a difference can only come from the canvas.
 */
#include "SceneCanvas.h"
#include "PictureDifference.h"

#include <gtest/gtest.h>

namespace
{
constexpr int width = 200, height = 150;

// Colour and alpha varying over the picture, so that every blend and fade shows.
juce::Image gradient (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image picture (format, w, h, true, juce::SoftwareImageType());

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) (3 * x), (juce::uint8) (200 - y),
                                              (juce::uint8) (x + y), (juce::uint8) (255 - 2 * x)));

    return picture;
}

juce::Image noiseMask()
{
    juce::Image mask (juce::Image::SingleChannel, 23, 17, true, juce::SoftwareImageType());
    juce::Random random (7);

    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            mask.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) random.nextInt (256)));

    return mask;
}

struct Case
{
    const char* what;
    juce::Image picture;
    float physical;
    juce::Point<int> corner; // in device pixels
    float opacity;
    bool opaqueFirst; // an opaque picture over the whole window drawn first
    bool masked;
    // A window's picture with an alpha channel is composited into straight, another through the
    // canvas's own.
    juce::Image::PixelFormat window = juce::Image::RGB;
    // Where the drawing's origin is in the window, in its logical pixels.
    juce::Point<int> origin {};
};

// What the canvas draws, the same clips in device pixels, as the renderer's context draws it
// straight into the window.
juce::Image drawn (const Case& c, bool throughCanvas)
{
    // The scales in use are 1 and 2, so the window and the clip edges fall on whole device pixels
    // and neither route has to round them.
    const auto w = juce::roundToInt (width * c.physical), h = juce::roundToInt (height * c.physical);
    juce::Image window (c.window, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (c.physical));
    g.setOrigin (c.origin);
    g.setGradientFill (juce::ColourGradient (juce::Colours::teal, 0.0f, 0.0f, juce::Colours::orange,
                                             (float) width, (float) height, false));
    g.fillAll();

    const auto first = gradient (juce::Image::RGB, w, h);
    // The rectangles leave a gap from x = 130 to 140. A 90-pixel picture at x = 60 ends at 150, so
    // its rows start in one rectangle, skip the gap and go on in the other.
    juce::RectangleList<int> region, deviceRegion;
    region.add ({ 10, 8, 120, 90 });
    region.add ({ 140, 20, 50, 60 });

    for (auto r : region)
        deviceRegion.add ((r.toFloat() * c.physical).toNearestInt());

    const juce::Rectangle<int> excluded (30, 30, 20, 10);
    const auto maskToContext = juce::AffineTransform::scale (6.0f).translated (5.5f, 3.25f);
    // Cancels the context's scale, so that one picture pixel covers one device pixel. A corner at
    // x = 33 at 2x becomes 16.51 logical and lands at 33.02: the added hundredth is too small to
    // move the picture to the next pixel.
    const auto toContext =
        juce::AffineTransform::scale (1.0f / c.physical)
            .translated (c.corner.toFloat() / c.physical + juce::Point<float> (0.01f, 0.01f));

    if (! throughCanvas)
    {
        // Drawn before the clips and the opacity are set, so it fills the window at full strength.
        if (c.opaqueFirst)
            g.drawImageTransformed (first, juce::AffineTransform::scale (1.0f / c.physical), false);

        g.reduceClipRegion (region);
        g.excludeClipRegion (excluded);

        if (c.masked)
            g.reduceClipRegion (noiseMask(), maskToContext);

        g.setOpacity (c.opacity);
        g.drawImageTransformed (c.picture, toContext, false);
        return window;
    }

    SceneCanvas canvas;
    // The rectangle is the area the next copy fills with opaque pixels, or empty when there is no
    // such copy. Positions given to the canvas count from the drawing's origin, not the window's
    // corner: an origin of 7, 5 at 2x lies at device pixel 14, 10, and nothing here adds it.
    EXPECT_TRUE (canvas.begin (g, c.opaqueFirst ? juce::Rectangle<int> (w, h) : juce::Rectangle<int>()));

    if (c.opaqueFirst)
        canvas.copy (first, first.getBounds(), {});

    {
        // The block ends this saved state before finish is called.
        const SceneCanvas::ScopedState saved (canvas);

        canvas.reduceClip (deviceRegion);
        canvas.excludeClip ((excluded.toFloat() * c.physical).toNearestInt());

        // The canvas has no scaled context to lean on, so the mask's transform takes the scale
        // itself: at 2x a mask pixel becomes 12 device pixels wide and the offset 11, 6.5.
        if (c.masked)
            canvas.reduceClip (noiseMask(), maskToContext.scaled (c.physical));

        canvas.setOpacity (c.opacity);
        canvas.copy (c.picture, c.picture.getBounds(), c.corner);
    }

    canvas.finish (g);
    return window;
}
} // namespace

TEST (SceneCanvas, CopiesAsTheRendererDrawsIntoTheWindow)
{
    const auto translucent = gradient (juce::Image::ARGB, 90, 70);
    const auto opaque = gradient (juce::Image::RGB, 90, 70);

    const Case cases[] = {
        { "a translucent picture", translucent, 1.0f, { 20, 15 }, 1.0f, false, false },
        { "a translucent picture faded, over an opaque one",
          translucent,
          1.0f,
          { 60, 40 },
          0.45f,
          true,
          false },
        { "a translucent picture nearly opaque, at 2x", translucent, 2.0f, { 33, 61 }, 0.995f, false, false },
        { "a translucent picture faded at 2x, over an opaque one",
          translucent,
          2.0f,
          { 250, 10 },
          0.3f,
          true,
          false },
        { "an opaque picture, partly off the window", opaque, 1.0f, { -30, 100 }, 1.0f, true, false },
        { "an opaque picture faded", opaque, 2.0f, { 70, 50 }, 0.6f, false, false },
        { "a translucent picture through a noise mask", translucent, 2.0f, { 40, 30 }, 0.8f, true, true },
        { "a translucent picture faded, straight into the window",
          translucent,
          2.0f,
          { 60, 40 },
          0.45f,
          true,
          false,
          juce::Image::ARGB },
        { "an opaque picture faded, straight into the window",
          opaque,
          1.0f,
          { 70, 50 },
          0.6f,
          false,
          false,
          juce::Image::ARGB },
        { "a translucent picture through a noise mask, straight into the window",
          translucent,
          1.0f,
          { 40, 30 },
          0.8f,
          false,
          true,
          juce::Image::ARGB },
        { "a translucent picture faded, straight into the window, drawn from inside it",
          translucent,
          2.0f,
          { 60, 40 },
          0.45f,
          true,
          false,
          juce::Image::ARGB,
          { 7, 5 } },
    };

    for (auto& c : cases)
    {
        const auto difference = PictureDifference::between (drawn (c, true), drawn (c, false));
        // A run of the renderer's may span two of the clip's rectangles, whose first pixel it fades
        // a 256th more than the rest.
        EXPECT_LE (difference.largestPixel, 1) << c.what << ": " << difference.describe();
        // With no pixel more than one step off, this mean lets one pixel in a hundred differ in a
        // channel: 300 of the 30000 in a window at 1x. A whole picture faded one step wrong would
        // pass the check above but not this one.
        EXPECT_LE (difference.mean, 0.01) << c.what << ": " << difference.describe();
    }
}
