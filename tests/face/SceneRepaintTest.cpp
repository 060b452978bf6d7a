#include "FaceFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr float frame = 1.0f / 60.0f;
constexpr float quiet = 0.03f; // about -30 dB
constexpr float loud = 0.1f;   // -20 dB

/** The scene face at twice the design size, so that the areas are checked through the zoom. */
struct ZoomedScene : EditorFixture
{
    // The base fixture is built first, so the editor exists when the probe is installed on it.
    // 1120 by 840 is twice the 560 by 420 design.
    ZoomedScene() : probe (RepaintProbe::install (*editor)) { editor->setSize (1120, 840); }

    /** Editor pixels of a design rectangle, as the scene's repaint maps it. */
    juce::Rectangle<int> editorArea (juce::Rectangle<float> design) const
    {
        // Rounding outwards and adding 2 pixels keeps the edges of scaled, fractional rectangles
        // inside the result.
        return design.transformedBy (editor->sceneTransform()).getSmallestIntegerContainer().expanded (2);
    }

    RepaintProbe& probe;
};
} // namespace

TEST (SceneRepaint, AtRestAndWithSteadyAudioNothingIsRepainted)
{
    ZoomedScene scene;
    // Drops whatever construction and resizing have requested, so that only the ticks below count.
    scene.probe.areas.clear();

    // 120 frames are two seconds of animation.
    for (int i = 0; i < 120; ++i)
        scene.editor->frameTick (frame);

    EXPECT_TRUE (scene.probe.areas.empty());

    // Blocks keep coming but carry silence: the scene stays idle.
    for (int i = 0; i < 120; ++i)
    {
        scene.publishBlock (0.0f);
        scene.editor->frameTick (frame);
    }

    EXPECT_TRUE (scene.probe.areas.empty());
}

TEST (SceneRepaint, AHitRepaintsTheCrushedRoomThenOnlyWhatMoves)
{
    ZoomedScene scene;
    const auto& motion = *scene.editor->getScene();
    const auto& placement = motion.getPlacement();
    const auto& layout = scene.editor->getSceneLayout();

    // A third of a second at the quiet level first, so that the hit below is a rise in the low
    // band alone, from 0.03 to 0.1.
    for (int i = 0; i < 20; ++i)
    {
        scene.publishBlock (0.0f, quiet, quiet, quiet);
        scene.editor->frameTick (frame);
    }

    scene.probe.areas.clear();
    scene.publishBlock (0.0f, loud, quiet, quiet);
    scene.editor->frameTick (frame);
    EXPECT_EQ (scene.probe.unionOfAreas(), scene.editor->designArea()) << "the crush redraws the room";

    // Once the crush is over, only the ripples, the microphones and the character are redrawn.
    const juce::Rectangle<int> allowed[] = {
        scene.editorArea (layout.ripples.transformedBy (placement.rippleTransform (1.0f)).expanded (2.0f)),
        scene.editorArea (placement.micBounds (-1.0f).getUnion (placement.micBounds (1.0f)).expanded (3.0f)),
        scene.editorArea (layout.clown.getUnion (layout.kitArea).expanded (2.0f)),
    };

    // Counts the frames that reach the area check, since the loop skips others and could otherwise
    // pass without checking anything.
    auto framesChecked = 0;

    for (int i = 0; i < 60; ++i)
    {
        scene.probe.areas.clear();
        scene.publishBlock (0.0f, quiet, quiet, quiet);
        scene.editor->frameTick (frame);

        // A frame still crushed, or one that redraws the whole room, says nothing about the small
        // areas.
        if (motion.getShown().shownSquash > 0.0f || scene.probe.unionOfAreas() == scene.editor->designArea())
            continue;

        ++framesChecked;

        // Each area has to fit within a single allowed rectangle; one that spans two of them fails
        // even if their union covers it.
        for (auto& area : scene.probe.areas)
            EXPECT_TRUE (std::any_of (std::begin (allowed), std::end (allowed),
                                      [&area] (auto& a) { return a.contains (area); }))
                << area.toString();
    }

    EXPECT_GT (framesChecked, 30);
}

TEST (SceneRepaint, EveryPixelThatAFrameChangesLiesInsideItsRepaintAreas)
{
    // The editor sits in a holder that records its repaints, so that it still paints itself.
    struct Case
    {
        int width, height;
        float pixelScale;
        float control = 35.0f;
    };

    // Past the panel too, where the crush moves the lips with the character.
    for (auto c : { Case { 840, 630, 1.0f }, Case { 840, 630, 2.0f }, Case { 1120, 840, 1.0f },
                    Case { 840, 630, 1.0f, 100.0f } })
    {
        EditorFixture scene;
        scene.setControl (c.control);
        juce::Component holder;
        holder.setSize (c.width, c.height);
        scene.editor->setSize (c.width, c.height);
        holder.addAndMakeVisible (*scene.editor);
        auto& probe = RepaintProbe::install (holder);
        const auto& motion = *scene.editor->getScene();
        const auto room = scene.editor->designArea();

        for (int i = 0; i < 20; ++i)
        {
            scene.publishBlock (0.0f, quiet, quiet, quiet);
            scene.editor->frameTick (frame);
        }

        auto before = renderEditor (*scene.editor, c.pixelScale);
        auto smallerThanTheRoom = 0;

        // A kick, a harder one while the first is still crushing the room, the crush settling, then
        // a tom and a cymbal, whose parts go on moving after their crushes have settled.
        struct Block
        {
            int frame;
            float grDb, low, mid, high;
        };

        const Block hits[] = { { 0, 6.0f, loud, quiet, quiet },
                               { 9, 20.0f, 0.3f, quiet, quiet },
                               { 50, 6.0f, quiet, loud, quiet },
                               { 75, 6.0f, quiet, quiet, loud } };

        for (int i = 0; i < 110; ++i)
        {
            const auto* hit =
                std::find_if (std::begin (hits), std::end (hits), [i] (auto& h) { return h.frame == i; });

            if (hit != std::end (hits))
                scene.publishBlock (hit->grDb, hit->low, hit->mid, hit->high);
            else
                scene.publishBlock (6.0f, quiet, quiet, quiet);

            probe.areas.clear();
            scene.editor->frameTick (frame);
            auto after = renderEditor (*scene.editor, c.pixelScale);

            juce::RectangleList<int> repainted;

            for (auto& area : probe.areas)
                repainted.add ((area.toFloat() * c.pixelScale).getSmallestIntegerContainer());

            if (motion.getCrushChange().moved && ! repainted.containsRectangle (room * c.pixelScale))
                ++smallerThanTheRoom;

            const juce::Image::BitmapData was (before, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData now (after, juce::Image::BitmapData::readOnly);
            auto outside = 0;
            juce::Point<int> firstOutside;

            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (was.getPixelColour (x, y) != now.getPixelColour (x, y) &&
                        ! repainted.containsPoint ({ x, y }))
                        if (outside++ == 0)
                            firstOutside = { x, y };

            ASSERT_EQ (outside, 0) << "frame " << i << " at " << c.width << "x" << c.height << " times "
                                   << c.pixelScale << ", first at " << firstOutside.toString();
            before = after;
        }

        EXPECT_GT (smallerThanTheRoom, 3) << "the settling crush repaints less than the room";
    }
}
