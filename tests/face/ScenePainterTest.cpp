#include "PictureDifference.h"
#include "SceneArt.h"
#include "ZarvScenePainter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Rect = juce::Rectangle<float>;

class Painter : public testing::Test
{
protected:
    Painter()
    {
        levels.setUp (35.0f, flat.layout.room, flat.layout.head);
        shown.dialDegrees = flat.layout.dialAngle;
    }

    // Paints at a zoom, as the editor does: its kit art's scale and its scene transform agree.
    juce::Image paint (float scale = 1.0f, const ZarvScenePainter* with = nullptr,
                       juce::Colour base = juce::Colours::transparentBlack)
    {
        flat.table.art.uiScale = scale;
        bare.table.art.uiScale = scale;
        auto image = canvas (juce::roundToInt (560 * scale), juce::roundToInt (420 * scale));
        image.clear (image.getBounds(), base);
        juce::Graphics g (image);
        (with != nullptr ? *with : painter)
            .paintLayers (g, juce::AffineTransform::scale (scale), warmedDensity);
        return image;
    }

    // The level state halfway through a dissolve from one control value to another.
    void dissolveTo (float from, float to, float progress)
    {
        levels.setUp (from, flat.layout.room, flat.layout.head);
        levels.advanceLevel (to, progress / 4.0f);
    }

    juce::Colour colour (const char* stem) const { return flat.colourOf (stem); }

    FlatSceneArt flat;
    // Without the arms, which cover the face.
    FlatSceneArt bare { { "armsHit", "armsTomUp", "armsTomMid", "armsCymbalHit", "armsCymbalMid",
                          "armsSilence" } };
    ZarvLevelDissolve levels;
    ZarvSceneShown shown;
    ZarvWarmCache warmCache;
    int warmedDensity = 0;
    ZarvScenePainter painter { flat.table.art, flat.layout, levels, shown, warmCache };
    ZarvScenePainter barePainter { bare.table.art, bare.layout, levels, shown, warmCache };
    ZarvScenePlacement placement { flat.layout, levels, shown };
};

// The mask byte over a design point of the room.
int roomMaskAt (const ZarvLevelDissolve& levels, int x, int y)
{
    return levels.getRoomMask().getPixelAt (x / 2, y / 2).getAlpha();
}
} // namespace

TEST_F (Painter, AtRestTheRoomIsThePanelAndEveryFloorLayerIsDrawn)
{
    auto image = paint();

    struct Case
    {
        int x, y;
        const char* stem;
    };

    // Points where one layer is the top one.
    const Case cases[] = {
        { 50, 50, "panel" },         { 150, 100, "micL" },  { 410, 100, "micR" },
        { 225, 110, "armsSilence" }, { 300, 275, "panel" }, { 283, 195, "cymbal" },
        { 36, 352, "dial" },         { 120, 300, "panel" }, { 20, 390, "panel" },
    };

    for (auto& c : cases)
        EXPECT_TRUE (nearColour (image.getPixelAt (c.x, c.y), colour (c.stem)))
            << c.stem << " at " << c.x << ", " << c.y;
}

TEST_F (Painter, ALayerCopiedPixelForPixelKeepsItsEdgesWhereverTheClipCutsIt)
{
    // The dial at 35 is only moved; its flat picture is its layout rectangle, 13, 329, 46 x 46.
    const juce::Rectangle<int> dial (13, 329, 46, 46);

    for (auto clip : { juce::Rectangle<int> (0, 0, 560, 420), juce::Rectangle<int> (5, 340, 30, 50),
                       juce::Rectangle<int> (40, 320, 40, 20), juce::Rectangle<int> (12, 328, 48, 48) })
    {
        auto image = canvas (560, 420);
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        painter.paintLayers (g, {}, warmedDensity);

        for (auto y = clip.getY(); y < clip.getBottom(); ++y)
            for (auto x = clip.getX(); x < clip.getRight(); ++x)
            {
                const auto nextToAnEdge = x == dial.getX() - 1 || x == dial.getX() ||
                                          x == dial.getRight() - 1 || x == dial.getRight() ||
                                          y == dial.getY() - 1 || y == dial.getY() ||
                                          y == dial.getBottom() - 1 || y == dial.getBottom();

                if (nextToAnEdge)
                {
                    ASSERT_EQ (nearColour (image.getPixelAt (x, y), colour ("dial")), dial.contains (x, y))
                        << x << ", " << y << " within " << clip.toString();
                }
            }
    }
}

TEST_F (Painter, TheCrushSquashesThePanelAboveTheFloorAndLowersWhatStandsOnIt)
{
    shown.shownSquash = 1.0f;
    auto image = paint();

    // 1.2 percent shorter towards the floor line at 267.624, in bands over the rows above it, with
    // the panel as it stands under the rest: no row of the room is left uncovered.
    for (int y = 0; y < 420; ++y)
        ASSERT_TRUE (nearColour (image.getPixelAt (5, y), colour ("panel"))) << "row " << y;

    // The kit's bottom edge at 275 comes down 1.6 pixels; the dial stays.
    EXPECT_TRUE (nearColour (image.getPixelAt (300, 275), colour ("kit")));
    EXPECT_TRUE (nearColour (image.getPixelAt (36, 329), colour ("dial"))) << "the dial does not move";
}

TEST_F (Painter, PicksThePicturesOfPoseCymbalAndFace)
{
    struct Case
    {
        int pose, cymbal; // out of range as well, to be clamped
        bool wince, blink;
        const char* arms;
        const char* cymbalStem;
        const char* eyes;
    };

    const Case cases[] = {
        { 7, -1, true, true, "armsSilence", "cymbal", "wince" },
        { -3, 5, false, true, "armsHit", "cymbalR", "blink" },
        { 1, 1, true, false, "armsTomUp", "cymbalL", "wince" },
        { 3, 0, false, false, "armsCymbalHit", "cymbal", "head35" },
    };

    for (auto& c : cases)
    {
        shown.shownPose = static_cast<ZarvArmsPose> (c.pose);
        shown.shownCymbal = static_cast<ZarvCymbalState> (c.cymbal);
        shown.shownWince = c.wince;
        shown.shownBlink = c.blink;
        auto image = paint();
        EXPECT_TRUE (nearColour (image.getPixelAt (225, 110), colour (c.arms))) << c.arms;
        EXPECT_TRUE (nearColour (image.getPixelAt (283, 195), colour (c.cymbalStem))) << c.cymbalStem;
        // The middle of the blink, inside the wince and the head.
        image = paint (1.0f, &barePainter);
        EXPECT_TRUE (nearColour (image.getPixelAt (289, 137), colour (c.eyes))) << c.eyes;
    }
}

TEST_F (Painter, ADissolveRevealsTheNewRoomHeadAndLipsThroughTheMask)
{
    dissolveTo (35.0f, 50.0f, 0.5f);
    ASSERT_TRUE (levels.dissolving());
    auto image = paint (1.0f, &barePainter);

    // Away from every other layer, each pixel of the room shows the old or the new room as the
    // mask says.
    auto checked = 0;

    for (int y = 11; y < 80; y += 6)
        for (int x = 11; x < 130; x += 6)
        {
            auto m = roomMaskAt (levels, x, y);

            // The mask is resampled over the room, so its edges blend a little.
            if (m == 255)
            {
                EXPECT_TRUE (nearColour (image.getPixelAt (x, y), colour ("room50"), 8)) << x << ", " << y;
            }
            else if (m == 0)
            {
                EXPECT_TRUE (nearColour (image.getPixelAt (x, y), colour ("panel"), 8)) << x << ", " << y;
            }

            checked += m == 0 || m == 255;
        }

    EXPECT_GT (checked, 50);

    // The head: both pictures, each through its own side of the mask.
    auto headPixel = [&] (int x, int y) { return image.getPixelAt (x, y); };
    auto sawOld = false, sawNew = false;

    for (int y = 103; y < 180; y += 2)
        for (int x = 247; x < 339; x += 2)
        {
            sawOld = sawOld || nearColour (headPixel (x, y), colour ("head35"), 3);
            sawNew = sawNew || nearColour (headPixel (x, y), colour ("head50"), 3);
        }

    EXPECT_TRUE (sawOld && sawNew);

    // The lips of 50 only where the mask has uncovered them.
    auto lips = flat.layout.lipRect (3);
    auto lipPixels = 0;

    for (int x = (int) lips.getX() + 2; x < (int) lips.getRight() - 2; x += 3)
    {
        const int y = (int) lips.getBottom() - 3;
        auto m = roomMaskAt (levels, x, y);

        if (m == 0)
        {
            EXPECT_FALSE (nearColour (image.getPixelAt (x, y), colour ("lip50"), 8));
        }
        else if (m == 255)
            lipPixels += nearColour (image.getPixelAt (x, y), colour ("lip50"), 8) ? 1 : 0;
    }

    EXPECT_GT (lipPixels, 0);

    // Afterwards only the new level's pictures.
    levels.advanceLevel (50.0f, 1.0f);
    ASSERT_FALSE (levels.dissolving());
    image = paint();
    EXPECT_TRUE (nearColour (image.getPixelAt (50, 50), colour ("room50")));
    EXPECT_TRUE (nearColour (image.getPixelAt (335, 103), colour ("head50")));
    EXPECT_TRUE (nearColour (image.getPixelAt (150, 279), colour ("lip50")));
}

TEST_F (Painter, MicrophonesLeanAndSinkWithTheLevel)
{
    struct Case
    {
        float from, to, progress, lean, sink;
    };

    for (auto c :
         { Case { 100, 100, 1, 9, 10.055f }, Case { 75, 100, 0.5f, 7, 6.5745f }, Case { 35, 35, 1, 0, 0 } })
    {
        dissolveTo (c.from, c.to, c.progress);
        EXPECT_NEAR (placement.levelValue (flat.layout.micLean), c.lean, 1e-4);
        EXPECT_NEAR (placement.levelValue (flat.layout.micSink), c.sink, 1e-4);

        // Turned about its foot, leaning outwards: a point 100 above the left foot goes left.
        for (auto side : { ZarvScenePlacement::Side::left, ZarvScenePlacement::Side::right })
        {
            auto foot = side == ZarvScenePlacement::Side::left ? flat.layout.micFootL : flat.layout.micFootR;
            auto t = placement.micTransform (side, 0.0f);
            auto movedFoot = foot.transformedBy (t);
            EXPECT_NEAR (movedFoot.x, foot.x, 1e-3);
            EXPECT_NEAR (movedFoot.y, foot.y + c.sink, 1e-3);

            auto top = foot.translated (0.0f, -100.0f).transformedBy (t);
            auto outwards = side == ZarvScenePlacement::Side::left ? -1.0f : 1.0f;
            EXPECT_NEAR (top.x - foot.x, outwards * 100.0f * std::sin (juce::degreesToRadians (c.lean)),
                         1e-3);
        }
    }
}

TEST_F (Painter, TheHoseFadesWithTheLevelAndThePuffDoesNot)
{
    shown.shownHose = 1.0f;

    dissolveTo (35.0f, 50.0f, 0.5f);
    EXPECT_FLOAT_EQ (placement.hoseStrength(), 0.75f);

    struct Case
    {
        float control;
        const char* room;
        float hose;
    };

    // (120, 300) is under the hose alone, (20, 400) under the puff alone; the base is the panel.
    for (auto c :
         { Case { 35.0f, "panel", 1.0f }, Case { 50.0f, "room50", 0.5f }, Case { 100.0f, "room100", 0.0f } })
    {
        levels.setUp (c.control, flat.layout.room, flat.layout.head);
        auto image = paint (1.0f, nullptr, colour ("panel"));
        auto expected = colour (c.room).interpolatedWith (colour ("hose"), c.hose);
        EXPECT_TRUE (nearColour (image.getPixelAt (120, 300), expected, 3)) << c.control;
        EXPECT_TRUE (nearColour (image.getPixelAt (20, 400), colour ("puff"))) << c.control;
    }
}

TEST_F (Painter, LayersOfTheWarmedDensityComeFromTheWarmCache)
{
    warmCache["kit"] = filledImage (66, 73, juce::Colours::red);
    auto kitPixel = [this] (float scale)
    { return paint (scale).getPixelAt ((int) (300 * scale), (int) (260 * scale)); };

    warmedDensity = 1;
    EXPECT_TRUE (nearColour (kitPixel (1.0f), juce::Colours::red));

    // A 2x paint asks for density 2, which the cache does not hold.
    EXPECT_TRUE (nearColour (kitPixel (2.0f), colour ("kit")));

    warmedDensity = 2;
    EXPECT_TRUE (nearColour (kitPixel (1.0f), colour ("kit")));
    EXPECT_TRUE (nearColour (kitPixel (2.0f), juce::Colours::red));

    warmCache["kit"] = juce::Image();
    EXPECT_TRUE (nearColour (kitPixel (2.0f), colour ("kit")))
        << "an invalid picture falls back to the store";
}

TEST (ScenePainterClip, ARegionPaintedAloneShowsWhatTheWholeSceneShowsThere)
{
    // A window repaints only the regions a frame asks for, and the painter hands the renderer
    // only the part of a picture under the clip: the part must land where the whole would.
    RealSceneArt real;
    ZarvWarmCache noWarmPictures;

    struct Case
    {
        const char* what;
        float control, squash, spring;
    };

    const Case cases[] = {
        { "at rest", 35.0f, 0.0f, 0.0f },
        { "crushed, the microphones swinging", 35.0f, 0.8f, 0.6f },
        { "past the panel, crushed", 100.0f, 0.5f, -0.3f },
    };

    const juce::RectangleList<int> regions[] = { juce::Rectangle<int> (0, 0, 560, 420),
                                                 juce::Rectangle<int> (101, 37, 203, 91),
                                                 juce::Rectangle<int> (0, 130, 560, 3),
                                                 juce::Rectangle<int> (263, 40, 30, 30),
                                                 juce::Rectangle<int> (300, 200, 77, 150) };

    for (auto& c : cases)
        for (auto scale : { 1.0f, 2.0f })
        {
            ZarvLevelDissolve levels;
            levels.setUp (c.control, real.layout.room, real.layout.head);
            ZarvSceneShown shown;
            shown.shownSquash = c.squash;
            shown.shownSpring = c.spring;
            shown.shownRipple = 0.4f;
            shown.dialDegrees = real.layout.dialAngle;
            real.art.uiScale = scale;
            const ZarvScenePainter painter (real.art, real.layout, levels, shown, noWarmPictures);

            auto paintWithin = [&] (const juce::RectangleList<int>& region)
            {
                auto image = canvas (juce::roundToInt (560 * scale), juce::roundToInt (420 * scale));
                juce::Graphics g (image);
                g.reduceClipRegion (region);
                painter.paintLayers (g, juce::AffineTransform::scale (scale), 0);
                return image;
            };

            const auto whole = paintWithin (
                juce::Rectangle<int> (juce::roundToInt (560 * scale), juce::roundToInt (420 * scale)));

            for (auto& region : regions)
            {
                const auto alone = paintWithin (region);

                // Resampled layers may round a step apart where a clip starts their rows; a part
                // put a pixel off moves every edge in it.
                for (auto& r : region)
                {
                    const auto difference =
                        PictureDifference::between (alone.getClippedImage (r), whole.getClippedImage (r));
                    EXPECT_TRUE (difference.withinRounding())
                        << c.what << " at " << scale << " in " << r.toString() << ": "
                        << difference.describe();
                }
            }
        }
}
