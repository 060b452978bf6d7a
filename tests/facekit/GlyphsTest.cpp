/*
 * Checks drawGlyphText, which builds text from a sheet of equal cells side by side, one for each
 * character of the glyph order, and sets it in a font when no sheet can be used. The test sheets
 * number their cells by colour, so cellAt can tell from a drawn pixel which cell was copied there.
 * For a run drawn from the sheet the function returns the run's width, and otherwise the area's
 * width. SheetFixture fills its table before it calls build().
 */
#include "Glyphs.h"
#include "TestArt.h"

#include <gtest/gtest.h>

namespace
{
const char* const sharedDocument =
    R"({ "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" } })";

// Cell i of a test sheet is filled with red 6 i + 5, so a glyph's middle pixel names its cell.
juce::Image numberedSheet (int cells, int cellWidth, int height)
{
    std::vector<juce::Colour> colours;

    // With 41 cells the highest red is 6 * 40 + 5 = 245, which still fits a byte.
    for (int i = 0; i < cells; ++i)
        colours.push_back (juce::Colour ((juce::uint8) (6 * i + 5), 200, 50));

    return stripImage (cellWidth, height, colours);
}

int cellAt (const juce::Image& image, float x, float y)
{
    // A pixel that is not nearly opaque counts as a gap, -1. Steps of 6 let the rounding absorb a
    // red value that resampling has moved by up to 2.
    auto pixel = image.getPixelAt ((int) x, (int) y);
    return pixel.getAlpha() < 250 ? -1 : juce::roundToInt ((pixel.getRed() - 5) / 6.0f);
}

/** Kit art over a table with a glyph sheet and, optionally, the shared order. */
struct SheetFixture : TableArt
{
    SheetFixture (const juce::Image& sheet, bool withOrder)
    {
        table.png ("glyphs1x_png", sheet);

        if (withOrder)
            table.text ("common_json", sharedDocument);

        build();
    }
};
} // namespace

TEST (Glyphs, CellArithmeticOfAWideSheet)
{
    SheetFixture fixture (numberedSheet (41, 31, 50), true);
    auto image = canvas (100, 20);
    juce::Graphics g (image);

    // A cell 31 wide and 50 high, scaled to the area's height of 20, is 31 * 20 / 50 = 12.4 wide.
    // Three make 37.2, and centring starts them at (100 - 37.2) / 2 = 31.4.
    auto width = facekit::drawGlyphText (g, fixture.art, "123", { 0.0f, 0.0f, 100.0f, 20.0f },
                                         juce::Justification::centred, 1.0f, juce::Colours::white);

    EXPECT_NEAR (width, 37.2f, 1.0e-4f);
    auto painted = paintedBounds (image);
    EXPECT_EQ (painted.getX(), 31);     // the run starts at 31.4
    EXPECT_EQ (painted.getRight(), 69); // and ends at 68.6

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (cellAt (image, 31.4f + ((float) k + 0.5f) * 12.4f, 10.0f), k + 1);
}

TEST (Glyphs, CharactersMapToTheirCellsAndUnknownOnesLeaveGaps)
{
    struct Case
    {
        bool sharedOrder;
        const char* text;
        std::vector<int> cells; // -1 is a gap
    };

    // Cells follow the order in use: '.' is 10 and '-' is 11, and lowercase db is looked up as D,
    // 18, and B, 16. Without the shared order just the digits, '.', '-', '+' and the space are
    // known, so '%' and 'A' become gaps. A gap takes the width of a full cell, while a space has a
    // cell of its own, 13.
    const std::vector<Case> cases = {
        { true, "-12.5", { 11, 1, 2, 10, 5 } }, { true, "db", { 18, 16 } },
        { true, "D#B", { 18, -1, 16 } },        { false, "%A5", { -1, -1, 5 } },
        { false, "+ -", { 12, 13, 11 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        SheetFixture fixture (numberedSheet (c.sharedOrder ? 41 : 14, 10, 20), c.sharedOrder);
        auto image = canvas (200, 20);
        juce::Graphics g (image);

        // Glyphs as high as the area, so each is 10 wide; left-aligned from x = 0.
        auto width = facekit::drawGlyphText (g, fixture.art, c.text, { 0.0f, 0.0f, 200.0f, 20.0f },
                                             juce::Justification::left, 1.0f, juce::Colours::white);
        EXPECT_FLOAT_EQ (width, 10.0f * (float) c.cells.size());

        for (size_t k = 0; k < c.cells.size(); ++k)
            EXPECT_EQ (cellAt (image, 10.0f * (float) k + 5.0f, 10.0f), c.cells[k]) << "glyph " << k;
    }
}

TEST (Glyphs, RightAlignedRunsEndAtTheRightEdgeAndMaySpill)
{
    SheetFixture fixture (numberedSheet (14, 10, 20), false);
    auto image = canvas (60, 20);
    juce::Graphics g (image);

    // Two glyphs of 10 end at 20 + 40 = 60 and so start at 40.
    facekit::drawGlyphText (g, fixture.art, "12", { 20.0f, 0.0f, 40.0f, 20.0f }, juce::Justification::right,
                            1.0f, juce::Colours::white);
    EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (40, 0, 20, 20));

    auto spill = canvas (60, 20);
    juce::Graphics spillGraphics (spill);
    facekit::drawGlyphText (spillGraphics, fixture.art, "12345", { 20.0f, 0.0f, 40.0f, 20.0f },
                            juce::Justification::right, 1.0f, juce::Colours::white);
    // Five glyphs are 50 wide and start at 60 - 50 = 10, left of the area's edge at 20: the run is
    // neither shrunk nor cut.
    EXPECT_EQ (paintedBounds (spill).getX(), 10);
}

TEST (Glyphs, WithoutAUsableSheetTheTextIsSetInTheKitFont)
{
    const juce::Rectangle<float> area (10.0f, 5.0f, 80.0f, 20.0f);
    const auto colour = juce::Colour (0xff20c040);

    struct Case
    {
        const char* what;
        bool withSheet;
        int sheetWidth;
    };

    // 40 columns cannot give 41 cells a whole pixel each, so this sheet is treated like a missing
    // one.
    const Case cases[] = { { "no sheet", false, 0 }, { "sheet narrower than its cells", true, 40 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TableArt fixture;
        fixture.table.text ("common_json", sharedDocument);

        if (c.withSheet)
            fixture.table.png ("glyphs1x_png", c.sheetWidth, 20, juce::Colours::red);

        auto& art = fixture.build();
        auto image = canvas (100, 30);
        juce::Graphics g (image);

        // Text set in the font reports the area's width of 80, not that of the two digits.
        EXPECT_FLOAT_EQ (
            facekit::drawGlyphText (g, art, "88", area, juce::Justification::centred, 1.0f, colour), 80.0f);
        auto painted = paintedBounds (image);
        ASSERT_FALSE (painted.isEmpty());
        EXPECT_TRUE (area.toNearestIntEdges().contains (painted));
        // The run of two digits is centred, nowhere near either edge of the area.
        EXPECT_GT (painted.getX(), 30);
        EXPECT_LT (painted.getRight(), 70);

        // A red entry here would mean that the sheet had been drawn after all.
        EXPECT_EQ (opaqueColours (image), std::set<juce::uint32> { colour.getARGB() });
    }
}

TEST (Glyphs, EmptyTextDrawsNothing)
{
    SheetFixture fixture (numberedSheet (41, 31, 50), true);
    auto image = canvas (100, 20);
    juce::Graphics g (image);
    // Empty text reports the area's width even when the sheet is usable.
    EXPECT_FLOAT_EQ (facekit::drawGlyphText (g, fixture.art, {}, { 0.0f, 0.0f, 100.0f, 20.0f },
                                             juce::Justification::centred, 1.0f, juce::Colours::white),
                     100.0f);
    EXPECT_TRUE (paintedBounds (image).isEmpty());
}
