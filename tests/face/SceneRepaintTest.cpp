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
    ZoomedScene() : probe (RepaintProbe::install (*editor)) { editor->setSize (1120, 840); }

    /** Editor pixels of a design rectangle, as the scene's repaint maps it. */
    juce::Rectangle<int> editorArea (juce::Rectangle<float> design) const
    {
        return design.transformedBy (editor->sceneTransform()).getSmallestIntegerContainer().expanded (2);
    }

    RepaintProbe& probe;
};
} // namespace

TEST (SceneRepaint, AtRestAndWithSteadyAudioNothingIsRepainted)
{
    ZoomedScene scene;
    scene.probe.areas.clear();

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

    auto framesChecked = 0;

    for (int i = 0; i < 60; ++i)
    {
        scene.probe.areas.clear();
        scene.publishBlock (0.0f, quiet, quiet, quiet);
        scene.editor->frameTick (frame);

        if (motion.getShown().shownSquash > 0.0f || scene.probe.unionOfAreas() == scene.editor->designArea())
            continue;

        ++framesChecked;

        for (auto& area : scene.probe.areas)
            EXPECT_TRUE (std::any_of (std::begin (allowed), std::end (allowed),
                                      [&area] (auto& a) { return a.contains (area); }))
                << area.toString();
    }

    EXPECT_GT (framesChecked, 30);
}
