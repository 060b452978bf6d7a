#pragma once

#include "ZarvLevelDissolve.h"
#include "ZarvSceneLayout.h"

/** The drummer's arms, each drawn by the picture of its name after "arms" ("armsHit" ...
    "armsSilence"): a stroke on a tom, the sticks up between strokes, the swing back from a tom, a
    stroke on the cymbal and the swing back from it, and the arms at rest once the music stops. */
enum class ZarvArmsPose
{
    hit,
    tomUp,
    tomMid,
    cymbalHit,
    cymbalMid,
    silence
};

/** The cymbal's pictures: still, or one of the two sides it rocks between. */
enum class ZarvCymbalState
{
    still,
    swungLeft,
    swungRight
};

/** The animated values the scene's layers are drawn from: the shown copies, updated only when
    their working values moved far enough to be worth a repaint. */
struct ZarvSceneShown
{
    float shownSquash = 0.0f;
    float shownRipple = 1.0f;
    float shownSpring = 0.0f;
    float shownShake = 0.0f;
    float shownLift = 0.0f;
    bool shownWince = false;
    bool shownBlink = false;
    float shownSweat = 1.0f;
    ZarvArmsPose shownPose = ZarvArmsPose::silence;
    float shownTomBounce = 0.0f;
    ZarvCymbalState shownCymbal = ZarvCymbalState::still;
    float shownBoom = 0.0f;
    float shownFlash = 0.0f;
    float shownHose = 0.0f;
    float shownLamp = 0.0f;
    /** The dial picture's angle, the art's own angle included. */
    float dialDegrees = 0.0f;
};

/** Where each layer is drawn: the transforms in design pixels from the layout, the level and the
    shown values. Positive angles turn clockwise on screen. */
class ZarvScenePlacement
{
public:
    enum class Side
    {
        left,
        right
    };

    ZarvScenePlacement (const ZarvSceneLayout& layout, const ZarvLevelDissolve& levels,
                        const ZarvSceneShown& shown);

    /** A per-level value, blended with the dissolve's progress while one runs. */
    float levelValue (const ZarvSceneLayout::PerLevel& perLevel) const;
    float hoseStrength() const;

    juce::AffineTransform shiftTransform() const;
    juce::AffineTransform squashTransform() const;
    /** The room's crush for a crush value, shown or not. */
    juce::AffineTransform squashTransformFor (float squash) const;
    juce::AffineTransform rippleTransform (float phase) const;
    juce::AffineTransform micTransform (Side side, float wobble) const;
    juce::AffineTransform legTransform() const;
    juce::AffineTransform sweatTransform (float phase) const;
    juce::AffineTransform tomTransform() const;
    juce::AffineTransform dialTransform() const;

    /** The bounding box of one microphone, or of both, drawn with this wobble. */
    juce::Rectangle<float> micBounds (Side side, float wobble) const;
    juce::Rectangle<float> micBounds (float wobble) const;

    float dialDegreesFor (float value) const;

private:
    const ZarvSceneLayout& layout;
    const ZarvLevelDissolve& levels;
    const ZarvSceneShown& shown;
};
