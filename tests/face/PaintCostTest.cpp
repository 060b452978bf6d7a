#include "EmbeddedArt.h"
#include "FaceFixtures.h"
#include "PaintedTiles.h"
#include "PictureDifference.h"
#include "ResidentSize.h"
#include "Sanitizers.h"
#include "ScaledPictures.h"

#include <gtest/gtest.h>

#include <cstdio>

#if defined(ZARV_SANITIZED_HEAP)
// The sanitizers' own allocator, which the C library's counts do not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <utility>
#include <vector>

namespace
{
juce::Image drawPlaced (const juce::Image& picture, const juce::AffineTransform& turn,
                        const juce::RectangleList<int>* clip)
{
    auto image = canvas (260, 400);
    juce::Graphics g (image);

    if (clip != nullptr)
    {
        juce::RectangleList<int> area;

        for (auto& tile : *clip)
            area.add (tile.toFloat().transformedBy (turn).getSmallestIntegerContainer());

        g.reduceClipRegion (area);
    }

    g.drawImageTransformed (picture, turn, false);
    return image;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    return PictureDifference::between (a, b).largestPixel;
}

// The tiles the plain way: each tile's reach scanned pixel by pixel, the tiles added in rows and
// merged by the framework.
juce::RectangleList<int> tilesScannedOneByOne (const juce::Image& picture)
{
    juce::RectangleList<int> tiles;
    const auto bounds = picture.getBounds();

    for (int top = 0; top < bounds.getHeight(); top += PaintedTiles::tileSize)
        for (int left = 0; left < bounds.getWidth(); left += PaintedTiles::tileSize)
        {
            const auto tile = juce::Rectangle<int> (left, top, PaintedTiles::tileSize, PaintedTiles::tileSize)
                                  .getIntersection (bounds);
            const auto reach = tile.expanded (PaintedTiles::margin).getIntersection (bounds);
            auto painted = false;

            for (int y = reach.getY(); y < reach.getBottom(); ++y)
                for (int x = reach.getX(); x < reach.getRight(); ++x)
                    painted = painted || picture.getPixelAt (x, y).getAlpha() != 0;

            if (painted)
                tiles.add (tile);
        }

    tiles.consolidate();
    return tiles;
}

// Dots of colour on a clear picture of a size off the tile grid.
juce::Image dotted (juce::Image::PixelFormat format)
{
    juce::Image picture (format, 101, 53, true);

    for (auto [x, y] : { std::pair { 0, 0 },
                         { 100, 52 },
                         { 11, 3 },
                         { 12, 3 },
                         { 40, 20 },
                         { 47, 44 },
                         { 48, 30 },
                         { 75, 7 },
                         { 76, 49 },
                         { 90, 26 } })
        picture.setPixelAt (x, y, juce::Colours::red.withAlpha ((juce::uint8) 9));

    return picture;
}
} // namespace

TEST (PaintedTiles, APictureClippedToItsTilesIsDrawnAsWithout)
{
    const auto microphone = embeddedPicture ("micL2x_png");
    ASSERT_TRUE (microphone.isValid());
    PaintedTiles tiles;
    const auto& painted = tiles.of (microphone);

    // The stand is thin: most of its picture is left out, and clipping to the rest pays.
    EXPECT_TRUE (tiles.worthClipping (microphone));

    struct Case
    {
        const char* how;
        juce::AffineTransform placement;
        int largestStep;
    };

    // The renderer rounds a clipped resampled fill a step apart from an unclipped one, nothing
    // more; a picture it copies pixel for pixel comes out the same.
    const Case cases[] = {
        { "turned", juce::AffineTransform::rotation (0.07f, 80.0f, 330.0f).translated (40.3f, 20.7f), 2 },
        { "moved by whole pixels", juce::AffineTransform::translation (41.0f + 1.0f / 64.0f, 20.0f), 0 },
    };

    for (auto& c : cases)
        EXPECT_LE (largestDifference (drawPlaced (microphone, c.placement, &painted),
                                      drawPlaced (microphone, c.placement, nullptr)),
                   c.largestStep)
            << c.how;

    // A picture painted all over is not worth the clip.
    EXPECT_FALSE (tiles.worthClipping (filledImage (64, 64, juce::Colours::red)));
}

TEST (ScaledPictures, CopiesArriveAtTheAskedSizeAndGoWithTheirScale)
{
    juce::ThreadPool pool (1);
    ScaledPictures scaled (pool);
    const auto picture = filledImage (100, 50, juce::Colours::blue);

    EXPECT_FALSE (ScaledPictures::wanted (2.0f));
    EXPECT_TRUE (ScaledPictures::wanted (1.5f));
    EXPECT_EQ (scaled.find ("kit", picture, { 75, 38 }, 1.5f), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return scaled.find ("kit", picture, { 75, 38 }, 1.5f) != nullptr; }));
    EXPECT_EQ (scaled.find ("kit", picture, { 75, 38 }, 1.5f)->getBounds(), juce::Rectangle<int> (75, 38));

    // Another scale drops the copies of the last.
    EXPECT_EQ (scaled.find ("kit", picture, { 62, 31 }, 1.25f), nullptr);
    EXPECT_EQ (scaled.find ("kit", picture, { 75, 38 }, 1.5f), nullptr);
    pool.removeAllJobs (true, 4000);
}

TEST (ScaledPictures, AFaceAtOneAndAHalfTimesLooksTheSameFromItsCopies)
{
    EditorFixture scene;
    scene.editor->setSize (840, 630);
    scene.editor->useScaledCopies (false);
    const auto resampled = renderEditor (*scene.editor);

    // The first paint asks for the copies; once they are in, the face is drawn from them.
    scene.editor->useScaledCopies (true);
    renderEditor (*scene.editor);
    ASSERT_GT (scene.editor->getScaledPictures().waiting(), 0);
    ASSERT_TRUE (dispatchUntil ([&] { return scene.editor->getScaledPictures().waiting() == 0; }));
    const auto copied = renderEditor (*scene.editor);

    EXPECT_GT (largestDifference (resampled, copied), 0) << "drawn from the copies";
    EXPECT_LT (PictureDifference::between (copied, resampled).mean, 1.5);
}

TEST (ScaledPictures, WhatASizeKeptGoesWithItAfterManySizes)
{
    // The whole process's resident memory, as a user sees it: freed memory that the C library
    // keeps in the art thread's arena counts as much as a cache that stayed. Under the sanitizers,
    // whose allocator keeps freed memory aside on purpose, the memory it has handed out.
    auto memory = []
    {
#if defined(ZARV_SANITIZED_HEAP)
        return (double) __sanitizer_get_current_allocated_bytes();
#else
        return (double) residentBytes();
#endif
    };

    if (memory() <= 0.0)
        GTEST_SKIP() << "this system does not say how much of the process is resident";

    EditorFixture scene;
    auto showAt = [&] (int width)
    {
        scene.editor->setSize (width, width * 3 / 4);
        renderEditor (*scene.editor);
        EXPECT_TRUE (dispatchUntil (
            [&] {
                return scene.editor->getScaledPictures().waiting() == 0 &&
                       scene.editor->getWarmCache().size() == 44u;
            }))
            << width;
        // Drawn from the copies for this size, as a window is once they have come; then a frame,
        // which gives back what the sizes before left.
        renderEditor (*scene.editor);
        scene.editor->frameTick (1.0f / 60.0f);
    };

    showAt (840);
    showAt (840);
    const auto first = memory();

    // 24 other sizes, of two densities, each with copies of its own.
    for (int k = 0; k < 24; ++k)
        showAt (600 + 40 * k);

    showAt (840);
    const auto back = memory();
    std::printf ("memory at 840 x 630: %.1f MB, after 24 other sizes and back: %.1f MB\n", first / 1.0e6,
                 back / 1.0e6);
    EXPECT_LT (back, first * 1.15);
}

TEST (PaintedTiles, AreTheTilesAndRectanglesTheFrameworkWouldMake)
{
    // The clip built from them, and so the pixels drawn through it, depend on the very
    // rectangles, not only on the area they cover.
    std::vector<std::pair<juce::String, juce::Image>> pictures {
        { "dots", dotted (juce::Image::ARGB) },
        { "dots in one channel", dotted (juce::Image::SingleChannel) },
        { "clear", juce::Image (juce::Image::ARGB, 30, 20, true) },
    };

    for (auto* name : { "micL2x_png", "kickLeg2x_png", "ripples1x_png", "sweat2x_png", "dial1x_png" })
        pictures.emplace_back (name, embeddedPicture (name));

    for (auto& [name, picture] : pictures)
    {
        ASSERT_TRUE (picture.isValid()) << name;
        PaintedTiles tiles;
        const auto& found = tiles.of (picture);
        const auto expected = tilesScannedOneByOne (picture);
        ASSERT_EQ (found.getNumRectangles(), expected.getNumRectangles()) << name;

        for (int i = 0; i < expected.getNumRectangles(); ++i)
            EXPECT_EQ (found.getRectangle (i), expected.getRectangle (i)) << name << ", rectangle " << i;
    }
}

TEST (OpaquePanel, HidesOnlyWhatTheFaceWouldCoverAtAnySizeAndScale)
{
    // The same face, drawing the ink and the backdrop under its panel too.
    struct DrawingUnderThePanel : public ZarvEditor
    {
        using ZarvEditor::ZarvEditor;
        bool panelIsOpaque (float) const override { return false; }
    };

    ZarvProcessor processor;
    ZarvEditor face (processor);
    DrawingUnderThePanel everything (processor);
    ASSERT_TRUE (face.panelIsOpaque (1.0f));

    // Letterboxed either way, off the design's shape by a pixel, and at the design's shape.
    for (auto [width, height] : { std::pair { 700, 420 }, { 563, 500 }, { 841, 631 }, { 560, 420 } })
        for (auto scale : { 1.0f, 2.0f })
        {
            face.setSize (width, height);
            everything.setSize (width, height);
            EXPECT_EQ (largestDifference (renderEditor (face, scale), renderEditor (everything, scale)), 0)
                << width << " x " << height << " at " << scale;
        }
}
