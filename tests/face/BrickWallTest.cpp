#include "FaceFixtures.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour mortar { 0xff24221f };

juce::Image wallImage (juce::Rectangle<float> area, int width, int height)
{
    auto image = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    ZarvEditor::drawBrickWall (g, area);
    return image;
}

/** The lengths of the runs of mortar and of brick along a line of pixels, in order. */
std::vector<int> runsAlong (const juce::Image& image, juce::Point<int> start, juce::Point<int> step,
                            int count)
{
    std::vector<int> runs;
    auto wasMortar = false;

    for (int i = 0; i < count; ++i)
    {
        auto p = start + step * i;
        auto isMortar = image.getPixelAt (p.x, p.y) == mortar;

        if (runs.empty() || isMortar != wasMortar)
            runs.push_back (0);

        ++runs.back();
        wasMortar = isMortar;
    }

    return runs;
}
} // namespace

TEST (BrickWall, BricksAtUnitScale)
{
    auto image = wallImage ({ 0.0f, 0.0f, 504.0f, 48.0f }, 504, 48);

    // Row 2 (y 25..34), below the shadow: mortar 1, then 32-wide bricks between 2-wide joints.
    auto row2 = runsAlong (image, { 0, 30 }, { 1, 0 }, 110);
    ASSERT_GE (row2.size(), 5u);
    EXPECT_EQ ((std::vector<int> (row2.begin(), row2.begin() + 5)), (std::vector<int> { 1, 32, 2, 32, 2 }));

    // Row 1 is offset half a brick to the left: its first joint is at 16, 17 units in.
    auto row1 = runsAlong (image, { 0, 20 }, { 1, 0 }, 60);
    EXPECT_EQ ((std::vector<int> (row1.begin(), row1.begin() + 4)), (std::vector<int> { 16, 2, 32, 2 }));

    // Down one column, from under the shadow: 10-high bricks between 2-high joints.
    auto column = runsAlong (image, { 5, 18 }, { 0, 1 }, 30);
    EXPECT_EQ (column, (std::vector<int> { 5, 2, 10, 2, 10, 1 }));
}

TEST (BrickWall, TheShadowIs18UnitsHigh)
{
    auto image = wallImage ({ 0.0f, 0.0f, 504.0f, 48.0f }, 504, 48);

    // One brick of row 1 (x 18..49, y 13..22) is a single colour, darkened only by the shadow.
    auto brightness = [&image] (int y) { return image.getPixelAt (30, y).getBrightness(); };
    EXPECT_LT (brightness (13), brightness (15));
    EXPECT_LT (brightness (15), brightness (16));
    EXPECT_LT (brightness (16), brightness (18));
    EXPECT_LE (brightness (17), brightness (18));
    EXPECT_EQ (image.getPixelAt (30, 18), image.getPixelAt (30, 22));
    // At the top edge the wall is almost the face's ink.
    EXPECT_TRUE (nearColour (image.getPixelAt (30, 0), facekit::Palette::ink, 3));
}

TEST (BrickWall, StaysInsideItsAreaAndSkipsAnEmptyOne)
{
    auto image = wallImage ({ 10.0f, 20.0f, 100.0f, 24.0f }, 200, 100);
    EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (10, 20, 100, 24));

    EXPECT_TRUE (paintedBounds (wallImage ({ 10.0f, 20.0f, 0.0f, 24.0f }, 50, 50)).isEmpty());
    EXPECT_TRUE (paintedBounds (wallImage ({ 10.0f, 20.0f, 30.0f, -1.0f }, 50, 50)).isEmpty());
}

TEST (BrickWall, TheFallbackFacePaintsItAlongTheBottom)
{
    EditorFixture plain ("flash");
    auto image = renderEditor (*plain.editor);
    // A joint of the wall's bottom row, and the face above the wall left to the panel.
    EXPECT_EQ (image.getPixelAt (16, 372 + 40), mortar);
    EXPECT_NE (image.getPixelAt (16, 300), mortar);
}
