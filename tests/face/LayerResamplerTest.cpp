#include "LayerResampler.h"
#include "EmbeddedArt.h"
#include "Multiversion.h"
#include "PaintedTiles.h"
#include "PictureDifference.h"

#include <gtest/gtest.h>

namespace
{
// A picture painted up to its very edges: a gradient of colour and alpha, which any turn shows
// at the turned rectangle's antialiased edge.
juce::Image paintedToItsEdges()
{
    juce::Image picture (juce::Image::ARGB, 61, 37, true);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) (4 * x), (juce::uint8) (6 * y), 200,
                                              (juce::uint8) (120 + 2 * x)));

    return picture;
}

// The same with its outer two pixels left clear.
juce::Image clearAtItsEdges()
{
    const auto picture = paintedToItsEdges();
    juce::Image cleared (juce::Image::ARGB, 61, 37, true);
    juce::Graphics c (cleared);
    c.reduceClipRegion (picture.getBounds().reduced (2));
    c.drawImageAt (picture, 0, 0);
    return cleared;
}

struct Case
{
    const char* what;
    juce::Image picture;
    float physical;
    juce::AffineTransform placement; // the picture's pixels to the context's
    float opacity;
    bool clippedToTiles;
    juce::Rectangle<int> region; // the context's area being repainted
};

// The window's picture as the renderer leaves it after drawing the picture over a background,
// by its own resampler or by ours into a canvas that it then copies: a resampler of its own, or
// the one given, which may keep what it drew before.
juce::Image drawn (const Case& c, bool ours, LayerResampler* given = nullptr)
{
    const auto size = (juce::Rectangle<float> (300.0f, 240.0f) * c.physical).getSmallestIntegerContainer();
    juce::Image window (juce::Image::RGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (c.physical));
    g.fillAll (juce::Colours::darkseagreen);
    g.reduceClipRegion (c.region);

    PaintedTiles tiles;
    juce::RectangleList<int> area, deviceArea;
    const auto toDevice = c.placement.scaled (c.physical);

    if (c.clippedToTiles)
    {
        for (auto& tile : tiles.of (c.picture))
        {
            area.add (tile.toFloat().transformedBy (c.placement).getSmallestIntegerContainer());
            deviceArea.add (tile.toFloat().transformedBy (toDevice).getSmallestIntegerContainer());
        }

        g.reduceClipRegion (area);
    }

    if (! ours)
    {
        g.setOpacity (c.opacity);
        g.drawImageTransformed (c.picture, c.placement, false);
        return window;
    }

    SceneCanvas canvas;
    LayerResampler own;
    auto& resampler = given != nullptr ? *given : own;

    if (canvas.begin (g, {}))
    {
        canvas.setOpacity (c.opacity);

        if (c.clippedToTiles)
            canvas.reduceClip (deviceArea);

        if (! resampler.draw (canvas, c.picture, toDevice, tiles.edgesClear (c.picture),
                              c.clippedToTiles ? &deviceArea : nullptr))
            canvas.drawTransformed (c.picture, toDevice);

        canvas.finish (g);
    }

    return window;
}

// The layers' kinds of placement: stretched and turned, at 1x and 2x, through the tiles or cut by
// the region, and pictures painted to their edges or clear there.
std::vector<Case> placements()
{
    const auto ripples = embeddedPicture ("ripples2x_png");
    const auto microphone = embeddedPicture ("micL2x_png");
    const auto dial = embeddedPicture ("dial1x_png");
    const auto everywhere = juce::Rectangle<int> (0, 0, 300, 240);

    return {
        { "a ripple stretched at 2x, faded, through its tiles", ripples, 2.0f,
          juce::AffineTransform::scale (0.5f * 0.87f, 0.5f * 0.95f).translated (-20.3f, 100.6f), 0.4f, true,
          everywhere },
        { "a microphone leant at 2x through its tiles, cut by the region",
          microphone,
          2.0f,
          juce::AffineTransform::scale (0.5f).rotated (-0.16f, 80.0f, 160.0f).translated (30.25f, -11.5f),
          1.0f,
          true,
          { 40, 30, 70, 120 } },
        { "the dial turned at 1x", dial, 1.0f,
          juce::AffineTransform::rotation (0.52f, 23.0f, 23.0f).translated (200.4f, 7.1f), 1.0f, false,
          everywhere },
        { "a picture painted to its edges, turned and stretched", paintedToItsEdges(), 1.0f,
          juce::AffineTransform::rotation (0.3f).scaled (1.7f, 1.3f).translated (150.5f, 60.25f), 0.8f, false,
          everywhere },
        { "a picture painted to its edges, stretched at 2x", paintedToItsEdges(), 2.0f,
          juce::AffineTransform::scale (0.9f, 1.4f).translated (100.3f, 100.7f), 1.0f, false, everywhere },
        { "a picture clear at its edges, turned, partly off the window", clearAtItsEdges(), 2.0f,
          juce::AffineTransform::rotation (-0.7f).translated (-10.6f, 30.2f), 1.0f, false, everywhere },
    };
}
} // namespace

TEST (LayerResampler, DrawsWhatTheRenderersOwnResamplingDraws)
{
    PaintedTiles tiles;
    ASSERT_TRUE (tiles.edgesClear (clearAtItsEdges()));
    ASSERT_FALSE (tiles.edgesClear (paintedToItsEdges()));

    for (auto& c : placements())
    {
        ASSERT_TRUE (c.picture.isValid()) << c.what;
        const auto difference = PictureDifference::between (drawn (c, true), drawn (c, false));
        // Where a span of the renderer's starts, its positions may round one 256th of a pixel apart.
        EXPECT_LE (difference.largestPixel, 2) << c.what << ": " << difference.describe();
        EXPECT_LE (difference.mean, 0.05) << c.what << ": " << difference.describe();
    }
}

TEST (LayerResampler, LeavesToTheRendererWhatItWouldCopy)
{
    // Turned by less than the renderer tolerates, landing near a whole pixel: it rounds the
    // position and copies, and so must whoever draws it.
    const auto nearlyWhole = juce::AffineTransform::rotation (0.001f).translated (10.01f, 5.02f);
    const auto halfway = juce::AffineTransform::rotation (0.001f).translated (10.5f, 5.0f);
    EXPECT_EQ (LayerResampler::copiedAt (nearlyWhole), std::optional (juce::Point<int> (10, 5)));
    EXPECT_FALSE (LayerResampler::copiedAt (halfway));
    EXPECT_FALSE (LayerResampler::copiedAt (juce::AffineTransform::rotation (0.01f)));

    juce::Image window (juce::Image::RGB, 100, 100, true);
    juce::Graphics g (window);
    SceneCanvas canvas;
    ASSERT_TRUE (canvas.begin (g, {}));
    LayerResampler resampler;
    const auto picture = paintedToItsEdges();
    EXPECT_FALSE (resampler.draw (canvas, picture, nearlyWhole, false, nullptr));
    EXPECT_TRUE (resampler.draw (canvas, picture, halfway, false, nullptr));
    canvas.finish (g);
}

// A layer drawn again through the same transform, as where another layer's repaint crosses it,
// is copied from its last resampling: the very pixels of a fresh one, whatever region the last
// draw repainted, and where it was drawn elsewhere in between.
TEST (LayerResampler, DrawsALayerAgainAsItWouldDrawItAfresh)
{
    LayerResampler kept;

    for (auto& c : placements())
    {
        auto corner = c;
        corner.region = { 20, 20, 90, 70 };
        auto moved = c;
        moved.placement = c.placement.translated (3.3f, -1.7f);

        // Each draw through the kept resampler against one by a fresh resampler.
        for (const auto* next : { &corner, &c, &moved, &c })
            EXPECT_EQ (
                PictureDifference::between (drawn (*next, true, &kept), drawn (*next, true)).largestPixel, 0)
                << c.what
                << (next == &moved    ? ", moved"
                    : next == &corner ? ", a corner of it"
                                      : "");
    }
}

// Every version of the loops that this machine runs draws the baseline's very bytes: the same
// positions as the renderer's, however the compiler may fuse their sums.
TEST (LayerResampler, EveryVersionHereDrawsTheBaselinesBytes)
{
    using multiversion::Version;
    const struct Unpin
    {
        ~Unpin() { multiversion::pin (std::nullopt); }
    } unpin;

    for (auto& c : placements())
    {
        ASSERT_TRUE (multiversion::pin (Version::baseline));
        const auto baseline = drawn (c, true);

        for (const auto version : { Version::x86_64_v3, Version::x86_64_v4 })
        {
            if (multiversion::pin (version))
            {
                EXPECT_EQ (PictureDifference::between (drawn (c, true), baseline).largestPixel, 0)
                    << c.what << ", version " << (int) version;
            }
        }
    }
}
