#pragma once

#include "ZarvLevelDissolve.h"
#include "ZarvSceneLayout.h"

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
    int shownPose = 5;
    float shownTomBounce = 0.0f;
    int shownCymbal = 0;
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
    juce::AffineTransform rippleTransform (float phase) const;
    juce::AffineTransform micTransform (Side side, float wobble) const;
    juce::AffineTransform legTransform() const;
    juce::AffineTransform sweatTransform (float phase) const;
    juce::AffineTransform tomTransform() const;
    juce::AffineTransform dialTransform() const;

    /** The bounding box of both microphones drawn with this wobble. */
    juce::Rectangle<float> micBounds (float wobble) const;

    float dialDegreesFor (float value) const;

private:
    const ZarvSceneLayout& layout;
    const ZarvLevelDissolve& levels;
    const ZarvSceneShown& shown;
};
