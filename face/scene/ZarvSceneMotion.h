#pragma once

#include "ZarvFrameSteps.h"
#include "ZarvScenePlacement.h"

#include <array>
#include <atomic>
#include <cstdint>

class FaceFeed;
class ZarvProcessor;

/** Receives the scene's lamp glow (0..1) and the held gain reduction each frame. */
class ZarvLampFeed
{
public:
    virtual ~ZarvLampFeed() = default;
    virtual void setLevel (float glow, float reductionDb) = 0;
};

/** A band's hit detector: a fast follower of its level and a slow peak memory, in dB. */
struct HitDetector
{
    float floor = -100.0f;
    float peak = -100.0f;
    double lastHit = -100.0;
};

struct HitResult
{
    bool hit = false;
    bool big = false;
    float strength = 0.0f;
    float rise = -100.0f;
};

/** What one frame knows when it looks for hits. */
struct HitContext
{
    bool newAudio = false;
    bool active = false;
    float dt = 0.0f;
    double clock = 0.0;
};

/** A jump of more than 4 dB over the band's recent level, within 12 dB of its loudest, above
    -50 dB and at least the minimum gap after the detector's last hit. */
HitResult detectHit (HitDetector& detector, float levelDb, double minimumGap, const HitContext& frame);

/** Maps a design rectangle to the editor pixels to repaint: through the scene transform, out to
    whole pixels, grown by 2 and kept inside the design area. Empty for an empty rectangle. */
juce::Rectangle<int> designRepaintArea (juce::Rectangle<float> design,
                                        const juce::AffineTransform& sceneTransform,
                                        juce::Rectangle<int> designArea);

/** The scene's reactions to the audio and the control, one step per frame on the message thread.
    It reads the processor's published values, advances every animated value in measured time,
    feeds the lamp and lists the design regions whose shown values changed. A step allocates
    nothing. */
class ZarvSceneMotion
{
public:
    static constexpr int maxDirtyRegions = 16;

    /** Sets the level and the dial from the parameter's current value. The block count last seen
        and the blinks' random numbers are the owner's, shared with the rest of its face. */
    ZarvSceneMotion (ZarvProcessor& processor, const ZarvSceneLayout& layout, ZarvLampFeed& lamp,
                     std::int32_t& lastSeenBlock, juce::Random& blinkRandom);

    ZarvSceneMotion (const ZarvSceneMotion&) = delete;
    ZarvSceneMotion& operator= (const ZarvSceneMotion&) = delete;

    void sceneTick (float dt);

    /** The design rectangles the last step asked to repaint, each to go through
        `designRepaintArea`. */
    const juce::Rectangle<float>* dirtyBegin() const noexcept { return dirty.data(); }
    const juce::Rectangle<float>* dirtyEnd() const noexcept { return dirty.data() + dirtyCount; }
    int getDirtyCount() const noexcept { return dirtyCount; }

    /** A crush that moved between two values above zero while the room stayed: the room in the
        list then stands for the rows whose bands moved, which the owner finds as its painter
        draws them; what stands on the floor is listed on its own. */
    struct CrushChange
    {
        bool moved = false;
        float before = 0.0f, after = 0.0f;
    };

    const CrushChange& getCrushChange() const noexcept { return crushChange; }

    const ZarvSceneShown& getShown() const noexcept { return shown; }
    const ZarvLevelDissolve& getLevels() const noexcept { return levels; }
    const ZarvScenePlacement& getPlacement() const noexcept { return placement; }

    double getClock() const noexcept { return clock; }
    bool isActive() const noexcept { return active; }
    float getGrHold() const noexcept { return grHold; }
    float getSquash() const noexcept { return squash; }
    float getHose() const noexcept { return hose; }
    float getSweat() const noexcept { return sweat; }
    float getCymbalEnergy() const noexcept { return cymbalEnergy; }

private:
    struct Hits
    {
        HitResult kick, tom, cymbal;
        bool any = false, big = false;
        float strength = 0.0f;
    };

    void readFeed (float& low, float& mid, float& high);
    Hits findHits (float low, float mid, float high);
    float controlValue() const;

    void stepArms (const Hits& hits);
    void stepKick (const Hits& hits);
    void stepTom (const Hits& hits);
    void stepCymbal (const Hits& hits);
    void stepCrush (const Hits& hits);
    void stepMicrophones (const Hits& hits);
    void stepSweat (const Hits& hits, float value);
    void stepFace (const Hits& hits);
    void stepLamp();
    void stepHose (float previousHold);
    void askForCharacterOrRoom();

    void invalidateDesign (juce::Rectangle<float> area);
    /** A part of the character changed where it stands unmoved by the crush: its area is
        repainted unless the whole character is. */
    void characterPartChanged (juce::Rectangle<float> area);
    /** The areas of the left and the right microphone as they are shown now. */
    using MicAreas = std::array<juce::Rectangle<float>, 2>;
    MicAreas micAreas() const;
    /** Each microphone's area before and after a change of how it is shown. */
    void invalidateMicrophones (const MicAreas& before);
    juce::Rectangle<float> rippleBounds() const;

    FaceFeed& feed;
    const ZarvSceneLayout& layout;
    ZarvLampFeed& lamp;
    const std::atomic<float>* rawValue = nullptr;
    std::int32_t& lastSeenBlock;
    juce::Random& random;

    float dt = 0.0f;
    bool newAudio = false;
    bool active = false;
    bool roomDirty = false;
    // The parts of the character changed this frame; the character's whole area is repainted when
    // the crush moved it.
    static constexpr int maxCharacterParts = 8;
    std::array<juce::Rectangle<float>, maxCharacterParts> characterParts;
    int characterPartCount = 0;

    double clock = 0.0;
    double activeTime = 0.0;
    double lastLoudTime = -100.0;
    int idleFrames = 1000;
    float latestGr = 0.0f;
    float grHold = 0.0f;

    ZarvLevelDissolve levels;
    ZarvSceneShown shown;
    ZarvScenePlacement placement { layout, levels, shown };

    HitDetector kickDetector, tomDetector, cymbalDetector;
    double lastSweatTime = -100.0;
    double lastKickTime = -100.0;
    double lastTomTime = -100.0;
    float armsTimer = 1.0f;
    bool lastArmsCymbal = false;
    float lift = 0.0f;
    float boom = 0.0f;
    float ripple = 1.0f;
    float tomBounce = 0.0f;
    float flash = 0.0f;
    float cymbalEnergy = 0.0f;
    double cymbalTime = 0.0;
    ZarvCymbalState cymbalState = ZarvCymbalState::still;
    float squash = 0.0f;
    float springPos = 0.0f;
    float springVel = 0.0f;
    float shake = 0.0f;
    float sweat = 1.0f;
    double winceUntil = -1.0;
    double nextBlink = 3.0;
    double blinkUntil = -1.0;
    float lampLevel = 0.0f;
    float hose = 0.0f;
    bool parity = false;

    std::array<juce::Rectangle<float>, maxDirtyRegions> dirty;
    int dirtyCount = 0;
    CrushChange crushChange;
};
