/*
 * Checks the path from named resources to drawn pictures. A resource name is split into stem,
 * density and extension; pictures with one stem share an ArtSet with a slot per density, and an
 * ArtStore holds these sets together with the JSON documents. Pictures are decoded when asked for,
 * and unloadAll returns the bytes of pixels it released, so the tests also use it to see whether
 * anything was decoded. Slots point into the caller's bytes, which must therefore stay alive while
 * a set is in use. ArtStoreCache gives one store per table for as long as someone holds the cache.
 */
#include "TestArt.h"

#include <gtest/gtest.h>

#include <limits>

using facekit::ArtName;
using facekit::ArtSet;
using facekit::ArtStore;
using facekit::ArtStoreCache;

TEST (ArtName, GrammarAcceptsAndRejectsAsDocumented)
{
    struct Case
    {
        const char* name;
        bool accepted;
        const char* stem;
        int density;
        const char* extension;
    };

    // The last underscore starts the extension, which is lowercased. Before it, a digit from 1 to
    // 3 and a lowercase x give the density, and an underscore in front of the digit goes too:
    // knob_2x_png gives knob at 2. Just the last digit counts, so head1001x is head100 at 1.
    // Without such a suffix the whole stem is kept at density 1. 2x_png keeps 2x as its stem,
    // since removing the suffix would leave nothing, but _2x_png is rejected.
    const Case cases[] = {
        { "armsHit2x_png", true, "armsHit", 2, "png" },
        { "head1001x_png", true, "head100", 1, "png" },
        { "art_json", true, "art", 1, "json" },
        { "knob_2x_png", true, "knob", 2, "png" },
        { "Logo2X_PNG", true, "Logo2X", 1, "png" },
        { "knob_4x_png", true, "knob_4x", 1, "png" },
        { "head0x_png", true, "head0x", 1, "png" },
        { "a3x_png", true, "a", 3, "png" },
        { "2x_png", true, "2x", 1, "png" },
        { "_2x_png", false, "", 0, "" },
        { "3x_png_", true, "3x_png", 1, "" },
        { "nounderscore", false, "", 0, "" },
        { "_png", false, "", 0, "" },
    };

    for (auto& c : cases)
    {
        ArtName parsed;
        SCOPED_TRACE (c.name);
        ASSERT_EQ (facekit::parseArtName (c.name, parsed), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (parsed.stem, c.stem);
            EXPECT_EQ (parsed.density, c.density);
            EXPECT_EQ (parsed.extension, c.extension);
        }
    }
}

namespace
{
// Each density's picture is 10 times its density wide, so the width tells which was chosen.
void registerDensities (TestTable& table, const std::string& stem, std::initializer_list<int> densities)
{
    for (auto density : densities)
        table.png (stem + std::to_string (density) + "x_png", 10 * density, 4, juce::Colours::red);
}
} // namespace

TEST (ArtSet, DensityChoicePrefersLargerThenSmaller)
{
    TestTable table;
    registerDensities (table, "high", { 2, 3 });
    registerDensities (table, "single", { 1 });
    registerDensities (table, "ends", { 1, 3 });
    ArtStore store (table.source());

    struct Case
    {
        const char* stem;
        float scale;
        int density;
    };

    // The smallest density that covers the scale wins: 2.5 takes 3. When none covers it the
    // largest is used, as for single at 3.0. A scale a hair above a density still counts as
    // covered: ends keeps 1 at 1.001 and moves to 3 at 1.01.
    const Case cases[] = {
        { "high", 0.0f, 2 },   { "high", 1.0f, 2 },   { "high", 1.01f, 2 },   { "high", 2.5f, 3 },
        { "high", 4.0f, 3 },   { "single", 0.0f, 1 }, { "single", 1.01f, 1 }, { "single", 3.0f, 1 },
        { "single", 4.0f, 1 }, { "ends", -1.0f, 1 },  { "ends", 1.0f, 1 },    { "ends", 1.001f, 1 },
        { "ends", 1.01f, 3 },  { "ends", 2.0f, 3 },   { "ends", 2.5f, 3 },    { "ends", 4.0f, 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.stem) + " at " + std::to_string (c.scale));
        auto* set = store.find (c.stem);
        ASSERT_NE (set, nullptr);
        EXPECT_EQ (set->imageFor (c.scale).getWidth(), 10 * c.density);
    }

    // Comparisons with NaN are false, so the outcome is pinned down here: the smallest density
    // present, 2, which is 20 wide.
    EXPECT_EQ (store.find ("high")->imageFor (std::numeric_limits<float>::quiet_NaN()).getWidth(), 20);
    EXPECT_EQ (store.find ("high")->highest(), 3);
    // imageAt gives the exact density or an invalid image; it does not substitute a neighbour as
    // imageFor does.
    EXPECT_FALSE (store.find ("high")->imageAt (1).isValid());
    EXPECT_FALSE (store.find ("high")->imageAt (4).isValid());
    // The size comes from the highest density: the 30 by 4 picture divided by 3 gives 10 and, in
    // whole pixels, 1. The picture at density 1 would have given 10 and 4.
    EXPECT_EQ (store.find ("ends")->designSize(), std::make_pair (10, 1));
}

TEST (ArtSet, DrawFrameClampsTheFrameAndDropsLeftoverColumns)
{
    // Ten columns in three cells of three: red, green, blue, and a white column that is no cell.
    auto strip = stripImage (3, 2, { juce::Colours::red, juce::Colours::lime, juce::Colours::blue });
    juce::Image ten (juce::Image::ARGB, 10, 2, true);
    {
        juce::Graphics g (ten);
        // The strip covers columns 0 to 8, so white stays in column 9 and would show if the cells
        // were cut as 10 / 3 = 3.33 wide instead of 3.
        g.fillAll (juce::Colours::white);
        g.drawImageAt (strip, 0, 0);
    }

    ArtSet set;
    auto bytes = pngBytes (ten);
    set.setSlot (1, static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    struct Case
    {
        int frame;
        juce::Colour colour;
    };

    const Case cases[] = {
        { -1, juce::Colours::red }, { 0, juce::Colours::red },  { 1, juce::Colours::lime },
        { 2, juce::Colours::blue }, { 3, juce::Colours::blue }, { 99, juce::Colours::blue },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        auto image = canvas (30, 10);
        juce::Graphics g (image);
        ASSERT_TRUE (set.drawFrame (g, { 0.0f, 0.0f, 30.0f, 10.0f }, 1.0f, c.frame, 3));
        // Samples near both edges catch a neighbouring cell bleeding in when 3 columns are
        // stretched to 30.
        EXPECT_EQ (image.getPixelAt (1, 5), c.colour);
        EXPECT_EQ (image.getPixelAt (28, 5), c.colour);
    }

    auto image = canvas (30, 10);
    juce::Graphics g (image);
    // Eleven frames in ten columns leave a cell width of 0. That, a frame count of 0 and an empty
    // area are refused with false, and the canvas stays untouched.
    EXPECT_FALSE (set.drawFrame (g, { 0.0f, 0.0f, 30.0f, 10.0f }, 1.0f, 0, 11));
    EXPECT_FALSE (set.drawFrame (g, { 0.0f, 0.0f, 30.0f, 10.0f }, 1.0f, 0, 0));
    EXPECT_FALSE (set.drawFrame (g, { 0.0f, 0.0f, 0.0f, 10.0f }, 1.0f, 0, 3));
    EXPECT_TRUE (paintedBounds (image).isEmpty());
}

TEST (ArtSet, DrawRotatedFitsTheWidthAndTurnsAboutTheCentre)
{
    ArtSet square, wide;
    auto squareBytes = pngBytes (filledImage (46, 46, juce::Colours::red));
    auto wideBytes = pngBytes (filledImage (40, 20, juce::Colours::red));
    square.setSlot (1, static_cast<const char*> (squareBytes.getData()), (int) squareBytes.getSize());
    wide.setSlot (1, static_cast<const char*> (wideBytes.getData()), (int) wideBytes.getSize());

    struct Case
    {
        const ArtSet* set;
        juce::Rectangle<float> area;
        float angle;
        juce::Rectangle<int> expected;
    };

    // The picture is scaled to the area's width and centred, so it may pass the area's top and
    // bottom: the 46 square becomes 100 by 100 about (100, 100) in an area 50 high. The 40 by 20
    // picture becomes 80 by 40, and a quarter turn makes that 40 by 80 about the same centre.
    const Case cases[] = {
        { &square, { 50.0f, 75.0f, 100.0f, 50.0f }, 0.0f, { 50, 50, 100, 100 } },
        { &wide, { 60.0f, 60.0f, 80.0f, 80.0f }, 0.0f, { 60, 80, 80, 40 } },
        { &wide, { 60.0f, 60.0f, 80.0f, 80.0f }, juce::MathConstants<float>::halfPi, { 80, 60, 40, 80 } },
    };

    for (auto& c : cases)
    {
        auto image = canvas (200, 200);
        juce::Graphics g (image);
        ASSERT_TRUE (c.set->drawRotated (g, c.area, 1.0f, c.angle));
        // Resampling softens the edges by up to a pixel.
        auto painted = paintedBounds (image);
        EXPECT_NEAR (painted.getX(), c.expected.getX(), 1);
        EXPECT_NEAR (painted.getY(), c.expected.getY(), 1);
        EXPECT_NEAR (painted.getRight(), c.expected.getRight(), 1);
        EXPECT_NEAR (painted.getBottom(), c.expected.getBottom(), 1);
    }
}

TEST (ArtSet, UndecodableBytesDrawNothingAndAreTriedAgain)
{
    // The slot points into these bytes, so replacing them in place shows whether a failed decode
    // was remembered.
    auto good = pngBytes (filledImage (8, 8, juce::Colours::red));
    // The block has the size of the good data, so the pointer and length given to the slot stay
    // valid when it is overwritten below.
    juce::MemoryBlock bytes (good.getSize(), true);
    bytes.fillWith ('z');

    ArtSet set;
    set.setSlot (1, static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    auto image = canvas (20, 20);
    {
        juce::Graphics g (image);
        EXPECT_FALSE (
            set.draw (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_FALSE (set.drawFrame (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, 0, 1));
        EXPECT_FALSE (set.drawRotated (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, 0.0f));
    }
    EXPECT_TRUE (paintedBounds (image).isEmpty());
    EXPECT_EQ (set.designSize(), std::make_pair (0, 0));

    // No second setSlot call follows; the slot reads the new bytes at the same address.
    bytes.copyFrom (good.getData(), 0, good.getSize());
    juce::Graphics g (image);
    EXPECT_TRUE (set.draw (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
}

TEST (ArtSet, UnloadReleasesDecodedPixelsAndKeepsTheData)
{
    TestTable table;
    registerDensities (table, "dial", { 1, 2 });
    ArtStore store (table.source());
    auto* set = store.find ("dial");

    set->imageFor (1.0f);
    set->imageFor (2.0f);
    // An ARGB pixel takes four bytes and the height is 4, so the 10 wide picture counts 160 and
    // the 20 wide one 320. The second call finds nothing left to release.
    EXPECT_EQ (store.unloadAll(), 10 * 4 * 4 + 20 * 4 * 4);
    EXPECT_EQ (store.unloadAll(), 0);
    EXPECT_TRUE (set->imageFor (2.0f).isValid());
}

TEST (ArtSet, SetSlotIgnoresBadArgumentsAndReplacesEarlierData)
{
    auto small = pngBytes (filledImage (5, 5, juce::Colours::red));
    auto large = pngBytes (filledImage (7, 7, juce::Colours::red));
    ArtSet set;

    // Slots run from 1 to 3, so 0 and 4 are ignored, as are null data and a length of 0, and
    // highest() stays 0.
    set.setSlot (0, static_cast<const char*> (small.getData()), (int) small.getSize());
    set.setSlot (4, static_cast<const char*> (small.getData()), (int) small.getSize());
    set.setSlot (2, nullptr, 10);
    set.setSlot (2, static_cast<const char*> (small.getData()), 0);
    EXPECT_EQ (set.highest(), 0);
    EXPECT_FALSE (set.imageFor (1.0f).isValid());

    set.setSlot (2, static_cast<const char*> (small.getData()), (int) small.getSize());
    set.setSlot (2, static_cast<const char*> (large.getData()), (int) large.getSize());
    // Filling a lower slot last does not lower highest().
    set.setSlot (1, static_cast<const char*> (small.getData()), (int) small.getSize());
    EXPECT_EQ (set.highest(), 2);
    EXPECT_EQ (set.imageAt (2).getWidth(), 7);
}

TEST (ArtStore, GroupsPicturesByStemAndLoadsOnlyItsTwoDocuments)
{
    TestTable table;
    registerDensities (table, "armsHit", { 1, 2, 3 });
    // art_json is registered before common_json, yet its lamp count of 5 wins over 3, so
    // precedence does not follow the table's order.
    table.text ("art_json", R"({ "frames": { "lamp": 5 } })")
        .text ("charset_json", R"({ "frames": { "lamp": 9 } })")
        .text ("common_json", R"({ "frames": { "lamp": 3, "toggle": 2 } })")
        .text ("notes_txt", "armsHit")
        .missing ("ghost1x_png")
        .text ("_png", "rejected")
        .png ("sheet2x_jpg", 4, 4, juce::Colours::red);
    ArtStore store (table.source());

    auto* arms = store.find ("armsHit");
    ASSERT_NE (arms, nullptr);
    EXPECT_EQ (arms->highest(), 3);
    // ghost has a name but no data. sheet holds PNG bytes under jpg, and the extension decides.
    EXPECT_EQ (store.find ("ghost"), nullptr);
    EXPECT_EQ (store.find ("sheet"), nullptr);
    // Stems are matched with their case.
    EXPECT_EQ (store.find ("ArmsHit"), nullptr);

    // Shared defaults first, the product's document after them; charset is never read.
    EXPECT_EQ (store.docs().size(), 2);
    EXPECT_EQ (store.docs().frames ("lamp", 1), 5);
    EXPECT_EQ (store.docs().frames ("toggle", 1), 2);
}

TEST (ArtStore, SkipsACommonDocumentThatIsNotAnObject)
{
    TestTable table;
    // The array is refused although its element holds a lamp count, so one document remains and
    // lamp gives the fallback 7.
    table.text ("common_json", R"([ { "frames": { "lamp": 3 } } ])").text ("art_json", R"({ "design": {} })");
    ArtStore store (table.source());
    EXPECT_EQ (store.docs().size(), 1);
    EXPECT_EQ (store.docs().frames ("lamp", 7), 7);
}

TEST (ArtStore, AnEmptyTableGivesAnEmptyStore)
{
    ArtStore store (facekit::ArtSource {});
    EXPECT_EQ (store.docs().size(), 0);
    EXPECT_EQ (store.find ("panel"), nullptr);
    EXPECT_EQ (store.unloadAll(), 0);
}

TEST (ArtStoreCache, SharesOneStorePerTableUntilTheLastHolderGoes)
{
    TestTable table;
    registerDensities (table, "panel", { 1 });

    auto first = ArtStoreCache::shared();
    auto second = ArtStoreCache::shared();
    ASSERT_EQ (first, second);

    auto* store = first->storeFor (table.source());
    EXPECT_EQ (second->storeFor (table.source()), store);
    // Decodes 10 by 4 pixels on purpose: had this store survived, the last check would see 160
    // bytes instead of 0.
    store->find ("panel")->imageFor (1.0f);

    // A weak pointer watches the cache without counting as a holder.
    std::weak_ptr<ArtStoreCache> watched = first;
    first.reset();
    EXPECT_FALSE (watched.expired());
    second.reset();
    EXPECT_TRUE (watched.expired());

    // The new cache starts from nothing: its store has decoded nothing yet.
    auto third = ArtStoreCache::shared();
    EXPECT_EQ (third->storeFor (table.source())->unloadAll(), 0);
}
