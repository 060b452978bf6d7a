#pragma once

#include "ArtDocs.h"
#include "ControlMapping.h"

#include <array>

/** The six reaction levels of the control, and the pictures and values that belong to each. */
namespace zarvlevels
{
constexpr int count = 6;
constexpr std::array<float, count> values { (float) lowestPosition, 20.0f, 35.0f, 50.0f, 75.0f,
                                            (float) highestPosition };
/** The level whose room is the kit's panel, drawn by the editor base under everything. */
constexpr int panelLevel = 2;

/** The level index limited to the table. */
int clamped (int index);
int integerLevel (int index);

juce::String roomName (int index);
juce::String headName (int index);
/** Empty where the level has no lips. */
juce::String lipName (int index);
float hoseStrength (int index);
} // namespace zarvlevels

/** A picture of the scene and the layout entry it is drawn at. */
struct ZarvScenePicture
{
    const char* stem;
    const char* entry;
};

/** Every picture the scene face needs besides the kit's panel, which is its room at level 35. */
extern const std::array<ZarvScenePicture, 42> zarvScenePictures;

/** The scene's layout entries, read once from the art documents so that no frame looks them up.
    Missing rectangles are empty, missing points are the origin and missing values 0. */
struct ZarvSceneLayout
{
    using Rect = juce::Rectangle<float>;
    using Point = juce::Point<float>;
    using PerLevel = std::array<float, zarvlevels::count>;

    ZarvSceneLayout() = default;
    explicit ZarvSceneLayout (const facekit::ArtDocs& docs);

    const Rect& lipRect (int levelIndex) const;

    Rect room, ripples, micL, micShakeL, micR, micShakeR, clown, kickLeg, body, head, blink, wince, sweat,
        arms, kitArea, cymbalArea, tomL, tomR, kit, kickBoom, flash, hose, puff, lampLit, dial, dialHit;
    std::array<Rect, zarvlevels::count> lips;

    float floorY = 0.0f;
    Point kitCentre, micFootL, micFootR, hip, headCentre, dialCentre;
    /** x: the kick leg's lift angle in degrees, y: its lift in design pixels. */
    Point legLift;
    /** The dial picture's own angle in degrees. */
    float dialAngle = 0.0f;

    PerLevel micLean {}, micSink {}, blinkOK {};
};
