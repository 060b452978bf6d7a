/*
 * Turns the shown animation values and the current level into affine transforms, worked out afresh
 * on every call. The layout, the levels and the shown values are held by reference, so a result
 * follows what they contain at that moment, and all three must outlive this object. The
 * microphones chain the helpers: micBounds uses micTransform, which takes its lean and sink from
 * levelValue and its drop from shiftTransform, so their bounds stay in step with their placement.
 */
#include "ZarvScenePlacement.h"

namespace
{
float radians (float degrees)
{
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

float limited (float value)
{
    return juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

ZarvScenePlacement::ZarvScenePlacement (const ZarvSceneLayout& sceneLayout,
                                        const ZarvLevelDissolve& levelState,
                                        const ZarvSceneShown& shownValues)
    : layout (sceneLayout), levels (levelState), shown (shownValues)
{
}

float ZarvScenePlacement::levelValue (const ZarvSceneLayout::PerLevel& perLevel) const
{
    auto now = perLevel[(size_t) zarvlevels::clamped (levels.getLevel())];

    if (! levels.dissolving())
        return now;

    auto before = perLevel[(size_t) zarvlevels::clamped (levels.getPreviousLevel())];
    // Linear blend: from 2 to 6 at a transition of 0.25 gives 3.
    return before + (now - before) * levels.getTransition();
}

float ZarvScenePlacement::hoseStrength() const
{
    auto now = zarvlevels::hoseStrength (levels.getLevel());

    if (levels.getTransition() >= 1.0f)
        return now;

    auto before = zarvlevels::hoseStrength (levels.getPreviousLevel());
    return before + (now - before) * levels.getTransition();
}

juce::AffineTransform ZarvScenePlacement::shiftTransform() const
{
    // Everything standing on the floor goes down with the crush.
    return shown.shownSquash > 0.0f ? juce::AffineTransform::translation (0.0f, 1.6f * shown.shownSquash)
                                    : juce::AffineTransform();
}

juce::AffineTransform ZarvScenePlacement::squashTransform() const
{
    return squashTransformFor (shown.shownSquash);
}

juce::AffineTransform ZarvScenePlacement::squashTransformFor (float squash) const
{
    // Scaling about floorY keeps the floor line still while what is above sinks: at squash 1, a
    // point 100 above it ends 98.8 above.
    return juce::AffineTransform::scale (1.0f, 1.0f - 0.012f * squash, 0.0f, layout.floorY);
}

juce::AffineTransform ZarvScenePlacement::rippleTransform (float phase) const
{
    // Phase 0 to 1 widens the picture from 0.75 to 1.2 but its height only from 0.9 to 1.08, which
    // keeps the ring flat.
    auto c = 0.75f + 0.45f * limited (phase);
    return juce::AffineTransform::scale (c, 0.4f * c + 0.6f, layout.kitCentre.x, layout.kitCentre.y);
}

juce::AffineTransform ZarvScenePlacement::micTransform (Side side, float wobble) const
{
    auto& foot = side == Side::left ? layout.micFootL : layout.micFootR;
    auto angle = levelValue (layout.micLean) + 0.9f * wobble;

    // Both stands lean outwards.
    if (side == Side::left)
        angle = -angle;

    // The turn comes first, while the foot is still at its layout position; sinking before it
    // would swing the stand about a point off its foot.
    return juce::AffineTransform::rotation (radians (angle), foot.x, foot.y)
        .translated (0.0f, levelValue (layout.micSink))
        .followedBy (shiftTransform());
}

juce::AffineTransform ZarvScenePlacement::legTransform() const
{
    // legLift.x is the turn in degrees and legLift.y the rise, both scaled by the same lift.
    return juce::AffineTransform::rotation (radians (shown.shownLift * layout.legLift.x), layout.hip.x,
                                            layout.hip.y)
        .translated (0.0f, -layout.legLift.y * shown.shownLift);
}

juce::AffineTransform ZarvScenePlacement::sweatTransform (float phase) const
{
    auto a = limited (phase);
    auto b = 0.9f + 0.3f * a;
    // The drop grows and rises, fast at first.
    return juce::AffineTransform::scale (b, b, layout.headCentre.x, layout.headCentre.y)
        .translated (0.0f, -5.0f * (1.0f - (1.0f - a) * (1.0f - a)));
}

juce::AffineTransform ZarvScenePlacement::tomTransform() const
{
    return juce::AffineTransform::translation (0.0f, -1.4f * shown.shownTomBounce);
}

juce::AffineTransform ZarvScenePlacement::dialTransform() const
{
    // The picture is already drawn at dialAngle, so only the difference is turned.
    return juce::AffineTransform::rotation (radians (shown.dialDegrees - layout.dialAngle),
                                            layout.dialCentre.x, layout.dialCentre.y);
}

juce::Rectangle<float> ZarvScenePlacement::micBounds (Side side, float wobble) const
{
    const auto& mic = side == Side::left ? layout.micL : layout.micR;
    // An absent microphone must stay empty, as the union below ignores empty rectangles.
    return mic.isEmpty() ? juce::Rectangle<float>() : mic.transformedBy (micTransform (side, wobble));
}

juce::Rectangle<float> ZarvScenePlacement::micBounds (float wobble) const
{
    return micBounds (Side::left, wobble).getUnion (micBounds (Side::right, wobble));
}

float ZarvScenePlacement::dialDegreesFor (float value) const
{
    // 2.2 degrees per control unit; the art shows the default position.
    return (value - (float) defaultPosition) * 2.2f + layout.dialAngle;
}
