/*
 * Turns the feed's band peaks, its gain reduction and the control's value into the moving state of
 * the scene and a list of design areas to repaint. sceneTick runs once a frame: it advances the
 * clock, reads the feed, finds the hits and passes them to the step methods. Each step moves its
 * own live value and copies it to shown only when the change is worth a repaint or the value comes
 * to rest. Parts of the character are gathered in a list of their own, because the crush that
 * shifts them is decided partway through the frame.
 */
#include "ZarvSceneMotion.h"

#include "ControlMapping.h"
#include "ZarvProcessor.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<float>;

// Growing a missing area must not make it something to repaint.
Rect grown (Rect r, float n)
{
    return r.isEmpty() ? Rect() : r.expanded (n);
}

// Zero, negative values and NaN all fail the test and give -100 dB, which is also the lowest
// result; 0.001 gives -60.
float toDb (float linear)
{
    if (! (linear > 0.0f))
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (linear));
}

// Never lost: past a full list's last place, an area joins the last one.
template <size_t places> void addOrJoin (std::array<Rect, places>& list, int& count, Rect area)
{
    if (count == (int) places)
        list[places - 1] = list[places - 1].getUnion (area);
    else
        list[(size_t) count++] = area;
}

// Falls to 37% in tau seconds but has no end of its own, so the callers cut the value off near
// zero to bring their parts to rest.
float decayed (float value, float dt, float tau)
{
    return value * std::exp (-dt / tau);
}

// The scene's lamp light for a held reduction: 6 dB lights it to 63%, and it never quite reaches
// full.
float lampGlow (float reductionDb)
{
    return 1.0f - std::exp (-juce::jmax (reductionDb, 0.0f) / 6.0f);
}

constexpr double kickGapSeconds = 0.09;
constexpr double tomGapSeconds = 0.07;
constexpr double cymbalGapSeconds = 0.09;
constexpr int idleAfterFrames = 10;
constexpr double quietAfterSeconds = 0.5;
constexpr float loudDb = -60.0f;

// The microphones wobble on a spring of 3 Hz natural frequency and damping ratio 0.25; per unit
// of mass its stiffness is the square of the angular frequency and its damping twice the ratio
// times that frequency.
constexpr double springHz = 3.0;
constexpr double springDampingRatio = 0.25;
constexpr double springOmega = juce::MathConstants<double>::twoPi * springHz;
// The angular frequency is about 18.85, which makes the stiffness about 355 and the damping about
// 9.4.
constexpr auto springStiffness = (float) (springOmega * springOmega);
constexpr auto springDamping = (float) (2.0 * springDampingRatio * springOmega);
} // namespace

// Looks for an attack in one band's level x, in dB. It keeps a floor that follows the level, from
// which the rise is measured, and a slowly falling peak, against which the strength is measured.
// It must run once a frame even without audio, since both move with time.
HitResult detectHit (HitDetector& d, float x, double minimumGap, const HitContext& frame)
{
    HitResult result;

    if (! frame.newAudio || ! frame.active)
    {
        // Between blocks the floor goes on falling and the peak stays. Once the scene is inactive
        // both restart at -100, so that the first loud block afterwards stands far above the floor
        // and counts as a hit.
        d.floor -= 60.0f * frame.dt;

        if (! frame.active)
            d.floor = d.peak = -100.0f;

        return result;
    }

    // The peak memory falls 2 dB per second.
    d.peak = juce::jmax (d.peak - 2.0f * frame.dt, x);

    // The floor is still the one from before x. Raised to x first, it would leave no rise, and no
    // hit could be found.
    if (x > -50.0f && x > d.floor + 4.0f && x > d.peak - 12.0f && frame.clock - d.lastHit >= minimumGap)
    {
        d.lastHit = frame.clock;
        result.hit = true;
        // Linear over the 12 dB below the peak: 6 dB under it gives 0.5, while 10 dB under it
        // gives 0.17, which is raised to 0.35.
        auto s = 1.0f - (d.peak - x) / 12.0f;
        result.strength = s < 0.35f ? 0.35f : juce::jmin (s, 1.0f);
        result.rise = x - d.floor;
        result.big = x >= d.peak - 1.5f;
    }

    // The follower falls 60 dB per second and jumps up at once.
    d.floor = juce::jmax (d.floor - 60.0f * frame.dt, x);
    return result;
}

// Rounds out to whole pixels and adds a margin of two, kept inside designArea. An empty area
// returns early, or the margin would turn it into something to repaint.
juce::Rectangle<int> designRepaintArea (Rect design, const juce::AffineTransform& sceneTransform,
                                        juce::Rectangle<int> designArea)
{
    if (design.isEmpty())
        return {};

    return design.transformedBy (sceneTransform)
        .getSmallestIntegerContainer()
        .expanded (2)
        .getIntersection (designArea);
}

//==============================================================================
ZarvSceneMotion::ZarvSceneMotion (ZarvProcessor& owner, const ZarvSceneLayout& sceneLayout,
                                  ZarvLampFeed& lampFeed, std::int32_t& seenBlock, juce::Random& blinkRandom)
    : feed (owner), layout (sceneLayout), lamp (lampFeed),
      rawValue (owner.parameters.getRawParameterValue (controlParameterId)), lastSeenBlock (seenBlock),
      random (blinkRandom)
{
    auto value = controlValue();
    levels.setUp (value, layout.room, layout.head);
    shown.dialDegrees = placement.dialDegreesFor (value);
}

// A missing parameter, NaN or infinity gives the default position, and any other value is clamped
// to the control's range.
float ZarvSceneMotion::controlValue() const
{
    constexpr auto fallback = (float) defaultPosition;
    auto value = rawValue != nullptr ? rawValue->load() : fallback;
    return std::isfinite (value) ? (float) clampedPosition (value) : fallback;
}

void ZarvSceneMotion::invalidateDesign (Rect area)
{
    if (! area.isEmpty())
        addOrJoin (dirty, dirtyCount, area);
}

// Takes the area as it lies without the crush's shift. askForCharacterOrRoom applies the shift
// after all steps have run, and drops the list when the room is repainted anyway.
void ZarvSceneMotion::characterPartChanged (Rect area)
{
    addOrJoin (characterParts, characterPartCount, area);
}

// Measured from the shown state, so a caller about to change that state must take the old areas
// first.
ZarvSceneMotion::MicAreas ZarvSceneMotion::micAreas() const
{
    using Side = ZarvScenePlacement::Side;
    return { placement.micBounds (Side::left, shown.shownSpring),
             placement.micBounds (Side::right, shown.shownSpring) };
}

void ZarvSceneMotion::invalidateMicrophones (const MicAreas& before)
{
    // Each on its own: the box of both would take in the character between them.
    const auto now = micAreas();

    for (size_t side = 0; side < now.size(); ++side)
        invalidateDesign (grown (before[side].getUnion (now[side]), 3.0f));
}

void ZarvSceneMotion::readFeed (float& low, float& mid, float& high)
{
    const auto reading = feed.take (lastSeenBlock);
    newAudio = reading.newBlocks;
    low = mid = high = -100.0f;

    if (! newAudio)
    {
        idleFrames = juce::jmin (idleFrames + 1, 1000);

        // A frame without a new block is not yet silence: the last reduction stands for ten such
        // frames and is cleared on the eleventh.
        if (idleFrames > idleAfterFrames)
            latestGr = 0.0f;

        return;
    }

    // Each peak since the last read is seen exactly once.
    idleFrames = 0;
    latestGr = reading.grDb;
    low = toDb (reading.low);
    mid = toDb (reading.mid);
    high = toDb (reading.high);
}

ZarvSceneMotion::Hits ZarvSceneMotion::findHits (float low, float mid, float high)
{
    const HitContext frame { newAudio, active, dt, clock };
    Hits hits;
    hits.kick = detectHit (kickDetector, low, kickGapSeconds, frame);
    hits.tom = detectHit (tomDetector, mid, tomGapSeconds, frame);
    hits.cymbal = detectHit (cymbalDetector, high, cymbalGapSeconds, frame);

    // One pair of hands: the stronger attack wins, the tom on a tie.
    if (hits.tom.hit && hits.cymbal.hit)
    {
        if (hits.cymbal.rise > hits.tom.rise)
            hits.tom.hit = false;
        else
            hits.cymbal.hit = false;
    }

    // Runs after the choice between tom and cymbal, so a dropped hit adds nothing to the frame's
    // strength and cannot make it big. A kick can go with either.
    for (auto* result : { &hits.kick, &hits.tom, &hits.cymbal })
    {
        if (! result->hit)
            continue;

        hits.any = true;
        hits.big = hits.big || result->big;
        hits.strength = juce::jmax (hits.strength, result->strength);
    }

    if (hits.kick.hit)
        lastKickTime = clock;

    return hits;
}

void ZarvSceneMotion::sceneTick (float frameDt)
{
    dirtyCount = 0;
    crushChange = {};
    dt = frameDt;
    clock += dt;
    // Lift, ripple, squash, microphones and hose take up small changes only on every other frame,
    // which saves repaints; coming to rest does not wait for it.
    parity = ! parity;

    float low, mid, high;
    readFeed (low, mid, high);

    if (juce::jmax (low, mid, high) > loudDb)
        lastLoudTime = clock;

    // Needs both blocks that keep coming and a peak above -60 dB in the last half second. It is
    // settled before findHits, so the first loud block after a silence is already active and can
    // be a hit.
    active = idleFrames <= idleAfterFrames && clock - lastLoudTime <= quietAfterSeconds;

    if (active)
        activeTime += dt;

    const auto previousHold = grHold;
    // The hold jumps up to a larger reduction at once and falls by at most 40 dB per second, which
    // is 0.4 dB in a 10 ms frame. previousHold is saved first because stepHose needs the fall.
    grHold = juce::jmax (grHold - 40.0f * dt, active ? latestGr : 0.0f);

    if (grHold < 0.05f)
        grHold = 0.0f;

    lamp.setLevel (lampGlow (grHold), grHold);

    const auto hits = findHits (low, mid, high);
    const auto value = controlValue();

    auto angle = placement.dialDegreesFor (value);

    if (angle != shown.dialDegrees)
    {
        shown.dialDegrees = angle;
        invalidateDesign (grown (layout.dial, 2.0f));
    }

    // Must come before the steps: stepCrush tests roomDirty to see whether a dissolve already
    // redraws the room, and stepFace reads the level and its transition.
    roomDirty = levels.advanceLevel (value, dt);
    characterPartCount = 0;

    stepArms (hits);
    stepKick (hits);
    stepTom (hits);
    stepCymbal (hits);
    stepCrush (hits);
    stepMicrophones (hits);
    stepSweat (hits, value);
    stepFace (hits);
    stepLamp();
    stepHose (previousHold);
    askForCharacterOrRoom();
}

void ZarvSceneMotion::stepArms (const Hits& hits)
{
    // A hit restarts the timer: the hit pose shows for 110 ms and the middle pose until 170 ms.
    // After that the arms are up, or in the silence pose once nothing loud has come for 1.2 s.
    if (hits.tom.hit || hits.cymbal.hit)
    {
        armsTimer = 0.0f;
        lastArmsCymbal = hits.cymbal.hit;
    }
    else if (armsTimer < 0.17f)
    {
        armsTimer += dt;
    }

    ZarvArmsPose pose;

    if (armsTimer < 0.17f)
        pose = lastArmsCymbal ? (armsTimer < 0.11f ? ZarvArmsPose::cymbalHit : ZarvArmsPose::cymbalMid)
                              : (armsTimer < 0.11f ? ZarvArmsPose::hit : ZarvArmsPose::tomMid);
    else
        pose = clock - lastLoudTime > 1.2 ? ZarvArmsPose::silence : ZarvArmsPose::tomUp;

    if (pose != shown.shownPose)
    {
        shown.shownPose = pose;
        characterPartChanged (layout.arms);
    }
}

void ZarvSceneMotion::stepKick (const Hits& hits)
{
    // The leg drops on the hit, rises 70 ms later while the playing goes on, and comes down 2.5 s
    // after the last kick.
    const auto sinceKick = clock - lastKickTime;
    const auto want = active && sinceKick < 2.5 && sinceKick >= 0.07 ? 1.0f : 0.0f;
    lift = hits.kick.hit ? 0.0f : approach (lift, want, dt, 0.12f);

    // A step of more than 0.01 waits for parity or a kick, but reaching 0 or 1 is shown at once;
    // otherwise the leg could stop just short of its end. The old area is taken before shownLift
    // changes, as the transform follows it.
    if ((std::abs (lift - shown.shownLift) > 0.01f && (parity || hits.kick.hit)) ||
        (lift != shown.shownLift && (lift == 0.0f || lift == 1.0f)))
    {
        const auto old = layout.kickLeg.transformedBy (placement.legTransform());
        shown.shownLift = lift;
        characterPartChanged (old.getUnion (layout.kickLeg.transformedBy (placement.legTransform())));
    }

    boom = hits.kick.hit ? 1.0f : decayed (boom, dt, 0.09f);

    if (boom < 0.02f)
        boom = 0.0f;

    if (std::abs (boom - shown.shownBoom) > 0.02f || (boom != shown.shownBoom && boom == 0.0f))
    {
        shown.shownBoom = boom;
        characterPartChanged (layout.kickBoom);
    }

    // Runs from 0 to 1 in 0.6 s; at 1 the ripple is over and has no old area to clear.
    if (hits.kick.hit)
        ripple = 0.0f;
    else if (ripple < 1.0f)
        ripple = juce::jmin (ripple + dt / 0.6f, 1.0f);

    if (ripple != shown.shownRipple && (parity || hits.kick.hit || ripple == 1.0f))
    {
        auto old = shown.shownRipple < 1.0f
                       ? layout.ripples.transformedBy (placement.rippleTransform (shown.shownRipple))
                       : Rect();
        shown.shownRipple = ripple;
        auto now = layout.ripples.transformedBy (placement.rippleTransform (ripple));
        invalidateDesign (grown (old.getUnion (now), 2.0f));
    }
}

void ZarvSceneMotion::stepTom (const Hits& hits)
{
    tomBounce = hits.tom.hit ? hits.tom.strength : decayed (tomBounce, dt, 0.1f);

    if (tomBounce < 0.05f)
        tomBounce = 0.0f;

    if (std::abs (tomBounce - shown.shownTomBounce) > 0.05f ||
        (tomBounce != shown.shownTomBounce && tomBounce == 0.0f))
    {
        const auto old = layout.tomR.transformedBy (placement.tomTransform());
        shown.shownTomBounce = tomBounce;
        characterPartChanged (old.getUnion (layout.tomR.transformedBy (placement.tomTransform())));
    }

    // Full for 50 ms, gone 80 ms later.
    if (hits.tom.hit)
        lastTomTime = clock;

    // At 90 ms the flash is 1 - 0.04 / 0.08, which is 0.5.
    const auto t = (float) (clock - lastTomTime);
    flash = t < 0.05f ? 1.0f : juce::jmax (0.0f, 1.0f - (t - 0.05f) / 0.08f);

    if (std::abs (flash - shown.shownFlash) > 0.05f ||
        (flash != shown.shownFlash && (flash == 0.0f || flash == 1.0f)))
    {
        shown.shownFlash = flash;
        characterPartChanged (layout.flash);
    }
}

void ZarvSceneMotion::stepCymbal (const Hits& hits)
{
    if (hits.cymbal.hit)
    {
        cymbalTime = 0.0;
        cymbalEnergy = hits.cymbal.strength;
    }
    else
    {
        cymbalEnergy = decayed (cymbalEnergy, dt, 0.35f);
        cymbalTime += dt;
    }

    // The swing ends at a fifth of full energy: a hit of strength 1 rocks for about 0.56 s, the
    // weakest, 0.35, for about 0.2 s.
    if (cymbalEnergy < 0.2f)
    {
        cymbalEnergy = 0.0f;
        cymbalState = ZarvCymbalState::still;
    }
    else
    {
        // It rocks between its two swing pictures 9 times a second.
        auto swings = cymbalTime * 9.0;
        cymbalState =
            swings - std::floor (swings) < 0.5 ? ZarvCymbalState::swungLeft : ZarvCymbalState::swungRight;
    }

    if (cymbalState != shown.shownCymbal)
    {
        shown.shownCymbal = cymbalState;
        characterPartChanged (layout.cymbalArea);
    }
}

void ZarvSceneMotion::stepCrush (const Hits& hits)
{
    const auto g = juce::jlimit (0.0f, 1.0f, grHold / 18.0f);
    // A hit squashes even without reduction, by 0.3 of its strength; at 9 dB held, a full hit
    // gives 0.65. The larger value wins, so a weak hit never eases a squash that is still fading.
    squash = hits.any ? juce::jmax (squash, (0.7f * g + 0.3f) * hits.strength) : decayed (squash, dt, 0.15f);

    if (squash < 0.03f)
        squash = 0.0f;

    if ((std::abs (squash - shown.shownSquash) > 0.02f && (parity || hits.any)) ||
        (squash != shown.shownSquash && squash == 0.0f))
    {
        // Between two crushes only the rows whose bands move change in the room, but everything
        // standing on the floor moves with it.
        const auto onlyMoved = shown.shownSquash > 0.0f && squash > 0.0f && ! roomDirty;
        // The old places are measured before shownSquash changes, because the shift of what stands
        // on the floor follows it.
        const auto before = shown.shownSquash;
        const auto mics = micAreas();
        const auto ripples = rippleBounds();
        shown.shownSquash = squash;
        roomDirty = true;

        if (onlyMoved)
        {
            crushChange = { true, before, squash };
            invalidateMicrophones (mics);
            invalidateDesign (grown (ripples.getUnion (rippleBounds()), 2.0f));
        }
    }
}

juce::Rectangle<float> ZarvSceneMotion::rippleBounds() const
{
    if (shown.shownRipple >= 1.0f)
        return {};

    return layout.ripples.transformedBy (
        placement.rippleTransform (shown.shownRipple).followedBy (placement.shiftTransform()));
}

void ZarvSceneMotion::stepMicrophones (const Hits& hits)
{
    // A hit kicks the spring; the new velocity moves it.
    if (hits.any)
        springVel += 6.0f * hits.strength;

    // Moving the position by the old velocity instead would feed energy into the wobble.
    springVel += (-springStiffness * springPos - springDamping * springVel) * dt;
    springPos += springVel * dt;

    // Both must be small: a swinging spring passes through 0 at its highest speed and must not be
    // stopped there.
    if (std::abs (springPos) < 0.01f && std::abs (springVel) < 0.05f)
        springPos = springVel = 0.0f;

    shake = hits.big ? 1.0f : decayed (shake, dt, 0.15f);

    if (shake < 0.03f)
        shake = 0.0f;

    const auto moved =
        std::abs (springPos - shown.shownSpring) > 0.02f || std::abs (shake - shown.shownShake) > 0.03f;

    if (((parity || hits.any) && moved) || (springPos != shown.shownSpring && springPos == 0.0f) ||
        (shake != shown.shownShake && shake == 0.0f))
    {
        const auto old = micAreas();
        shown.shownSpring = springPos;
        shown.shownShake = shake;
        invalidateMicrophones (old);
    }
}

void ZarvSceneMotion::stepSweat (const Hits& hits, float value)
{
    // 3 s between drops up to the default position, down to 0.9 s at the top of the travel; none
    // below the second reaction level.
    constexpr auto top = (float) highestPosition;
    constexpr auto steady = (float) defaultPosition;
    // Halfway between the default position and the top the interval is 3 - 1.05, so 1.95 s. It is
    // only tested on a big hit, so a drop may come later than that.
    const auto interval = value < zarvlevels::values[1]
                              ? 1.0e6
                              : 3.0 - (juce::jlimit (steady, top, value) - steady) * 2.1 / (top - steady);

    if (hits.big && clock - lastSweatTime >= interval)
    {
        lastSweatTime = clock;
        sweat = 0.0f;
    }

    if (sweat < 1.0f)
        sweat = juce::jmin (sweat + 2.0f * dt, 1.0f);

    if (sweat == shown.shownSweat)
        return;

    auto old = shown.shownSweat < 1.0f
                   ? layout.sweat.transformedBy (placement.sweatTransform (shown.shownSweat))
                   : Rect();
    shown.shownSweat = sweat;
    auto now = layout.sweat.transformedBy (placement.sweatTransform (sweat));
    auto region = grown (old.getUnion (now), 2.0f);
    // stepCrush has already run, so the shift is this frame's.
    invalidateDesign (region.isEmpty() ? region : region.transformedBy (placement.shiftTransform()));
}

void ZarvSceneMotion::stepFace (const Hits& hits)
{
    auto wince = false;

    // Winces belong to the panel's level alone, and only when no dissolve is running. winceUntil -
    // 0.14 is the start of the last wince: one begun at 10.0 s ends at 10.14, and the next can
    // start from 11.2.
    if (levels.getLevel() == zarvlevels::panelLevel && levels.getTransition() >= 1.0f)
    {
        // At most one wince every 1.2 s.
        if (hits.big && clock - (winceUntil - 0.14) >= 1.2)
            winceUntil = clock + 0.14;

        wince = winceUntil > clock;
    }

    const auto allowed = active && ! levels.dissolving() &&
                         layout.blinkOK[(size_t) zarvlevels::clamped (levels.getLevel())] > 0.5f;

    // Blinks are spaced by 2.5 to 6.5 s of playing time, so silence does not use up the wait,
    // while the 0.13 s of closed eyes run on the clock. The schedule goes on where blinking is not
    // allowed, and such a blink passes unseen.
    if (active && activeTime >= nextBlink)
    {
        blinkUntil = clock + 0.13;
        nextBlink = activeTime + 2.5 + 4.0 * (double) random.nextFloat();
    }

    const auto blink = allowed && blinkUntil > clock;

    if (wince != shown.shownWince || blink != shown.shownBlink)
    {
        shown.shownWince = wince;
        shown.shownBlink = blink;
        characterPartChanged (layout.wince.getUnion (layout.blink));
    }
}

void ZarvSceneMotion::stepLamp()
{
    // The lamp feed gets this glow every frame from sceneTick; the scene's own picture follows in
    // steps of more than 0.01, and to exactly 0 at the end.
    lampLevel = lampGlow (grHold);

    if (lampLevel < 0.004f)
        lampLevel = 0.0f;

    if (std::abs (lampLevel - shown.shownLamp) > 0.01f || (lampLevel != shown.shownLamp && lampLevel == 0.0f))
    {
        shown.shownLamp = lampLevel;
        invalidateDesign (grown (layout.lampLit, 1.0f));
    }
}

void ZarvSceneMotion::stepHose (float previousHold)
{
    // Nothing below 25 dB/s of release, full from 80 dB/s.
    const auto rate = (previousHold - grHold) / juce::jmax (dt, 0.001f);
    const auto target = active ? juce::jlimit (0.0f, 1.0f, (juce::jmax (rate, 0.0f) - 25.0f) / 55.0f) : 0.0f;
    // Opens quickly and closes six times more slowly, so that short bursts of release stay
    // visible.
    const auto tau = target > hose ? 0.05f : 0.3f;
    hose += (target - hose) * (1.0f - std::exp (-dt / tau));

    if (std::abs (target - hose) < 0.001f)
        hose = target;

    // Only with no target left, or a small but steady flow would be cut to nothing.
    if (hose < 0.02f && target == 0.0f)
        hose = 0.0f;

    if ((std::abs (hose - shown.shownHose) > 0.03f && parity) || (hose != shown.shownHose && hose == 0.0f))
    {
        shown.shownHose = hose;
        invalidateDesign (grown (layout.hose.getUnion (layout.puff), 1.0f));
    }
}

void ZarvSceneMotion::askForCharacterOrRoom()
{
    if (roomDirty)
    {
        // A dissolve, or a crush that starts or ends, needs nothing beyond the room. When a crush
        // only changed its depth, the character's area is listed as well.
        invalidateDesign (layout.room);

        if (! crushChange.moved)
            return;
    }
    else
    {
        // Standing where the crush left them, the parts that changed, each where it is drawn.
        for (int i = 0; i < characterPartCount; ++i)
            invalidateDesign (
                grown (characterParts[(size_t) i].transformedBy (placement.shiftTransform()), 2.0f));

        return;
    }

    // The crush moved the whole character, with the kit and the lips standing on the floor.
    auto r = layout.clown.getUnion (layout.kitArea);

    // Takes in the lips of all levels above the panel's, not just the pair shown, which may
    // repaint more than needed.
    if (levels.getLevel() > zarvlevels::panelLevel || levels.getPreviousLevel() > zarvlevels::panelLevel)
        for (int i = zarvlevels::panelLevel + 1; i < zarvlevels::count; ++i)
            r = r.getUnion (layout.lipRect (i));

    if (! r.isEmpty())
        r = r.getUnion (r.transformedBy (placement.shiftTransform()));

    invalidateDesign (grown (r, 2.0f));
}
