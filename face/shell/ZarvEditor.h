#pragma once

#include "EditorBase.h"
#include "Knob.h"
#include "Look.h"
#include "ZarvProcessor.h"
#include "ZarvSceneMotion.h"
#include "ZarvScenePainter.h"

#include <functional>
#include <memory>

/** The product's editor. It shows the drawn scene with its blower dial when every scene picture
    is embedded, and otherwise a plain face: the kit knob in slate blues, the gain-reduction lamp
    and a brick wall. The face is chosen once, when the editor is built. */
class ZarvEditor : public facekit::EditorBase
{
public:
    /** The face's design size, which is also the window's first size at a zoom of 1. */
    static constexpr int firstWidth = 560;
    static constexpr int firstHeight = 420;

    static inline const juce::Colour slateTrack { 0xff3a454e };
    static inline const juce::Colour slateArc { 0xff6f8595 };
    static inline const juce::Colour lampGlow { 0xffb8d2e4 };

    /** The kit's vector knob in the product's slate blues; it never draws from art. */
    class SlateLook : public facekit::LookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    /** Draws nothing where a rotary slider would be: the scene paints the dial's picture. */
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float,
                               juce::Slider&) override
        {
        }
    };

    /** The gain-reduction lamp: speaks the reduction in whole decibels and, unless the scene draws
        the lamp, paints its glow. */
    class GrLamp : public juce::Component, public ZarvLampFeed
    {
    public:
        GrLamp();

        void setLevel (float glow, float reductionDb) override;
        float getLevel() const noexcept { return level; }

        void paint (juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        bool artDrawsLamp = false;

    private:
        float level = 0.0f;
        int shownDb = -1;
    };

    /** The invisible slider over the blower's dial; only the ellipse inside its bounds takes the
        mouse. */
    class RoundDial : public juce::Slider
    {
    public:
        bool hitTest (int x, int y) override;
    };

    /** A timer that calls one function. */
    class Timed : public juce::Timer
    {
    public:
        ~Timed() override { stopTimer(); }

        void timerCallback() override
        {
            if (callback)
                callback();
        }

        std::function<void()> callback;
    };

    /** The product's editor over its embedded art. */
    explicit ZarvEditor (ZarvProcessor& processor);
    /** The editor over another resource table, for trying faces with pictures left out. */
    ZarvEditor (ZarvProcessor& processor, const facekit::ArtSource& art);
    ~ZarvEditor() override;

    void paint (juce::Graphics& g) override;
    void layoutContent (juce::Rectangle<int> content) override;
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float scale) override;
    bool panelIsOpaque (float scale) const override;

    /** True when every scene picture and the panel are in the art. */
    bool hasSceneArt() const;
    /** Design pixels to editor pixels. */
    juce::AffineTransform sceneTransform() const;

    /** One frame of the face, dt seconds after the last. */
    void frameTick (float dt);
    /** Whether layers on a screen of no whole density are drawn from copies scaled for it, made
        in the background (the default), or resampled in every paint, which gives the same
        pictures whenever the copies arrive. */
    void useScaledCopies (bool use);
    /** Stops the frame timer, for an owner that calls frameTick itself in a time of its own. */
    void stopFrameTimer() { frameTimer.stopTimer(); }
    /** The step of the frame at this millisecond clock reading: the time since the last frame,
        limited to 0.001 .. 0.1 s, or one timer period for the first frame. */
    float nextFrameStep (double nowMs);

    /** Starts decoding every picture of one density in the background. */
    void warmArt (int density);

    /** Repaints the area of a design rectangle, grown by 2 pixels and kept inside the face. */
    void invalidateDesign (juce::Rectangle<float> designRect);

    /** The fallback face's wall of bricks along the bottom, with a shadow under the face. */
    static void drawBrickWall (juce::Graphics& g, juce::Rectangle<float> area);

    // What the face shows, for its owner and tests.
    bool showsScene() const noexcept { return sceneFace; }
    facekit::Knob& getKnob() noexcept { return knob; }
    GrLamp& getLamp() noexcept { return lamp; }
    RoundDial& getDial() noexcept { return dial; }
    const juce::Timer& getFrameTimer() const noexcept { return frameTimer; }
    juce::Rectangle<float> getWallsArea() const noexcept { return wallsArea; }
    float getPlainGlow() const noexcept { return plainGlow; }
    float getDialDegrees() const noexcept;
    /** The scene's motion; null in the fallback face. */
    const ZarvSceneMotion* getScene() const noexcept { return scene.get(); }
    const ZarvSceneLayout& getSceneLayout() const noexcept { return sceneLayout; }
    int getWarmedDensity() const noexcept { return warmedDensity; }
    const ZarvWarmCache& getWarmCache() const noexcept { return warmCache; }
    const ScaledPictures& getScaledPictures() const noexcept { return scaledPictures; }

    /** Where a decoded picture comes back on the message thread; dropped when the editor has gone,
        the density was replaced or the picture is not valid. */
    static void takeWarmedPicture (juce::Component::SafePointer<ZarvEditor> editor, const juce::String& stem,
                                   const juce::Image& picture, int density);

private:
    void setUpScene();
    void lampGlowFallback (float dt);
    void sceneTick (float dt);
    /** Gives back what the allocator kept of a size that has gone, once the new one's pictures
        have all come. */
    void returnMemoryOnceSettled();

    // The same processor the framework's editor holds as `processor`, with its own type.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    ZarvProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const facekit::ArtSource artSource;
    const bool sceneFace;
    SlateLook slateLook;
    facekit::Knob knob;
    GrLamp lamp;
    juce::Rectangle<float> wallsArea;
    float plainGlow = 0.0f;
    std::int32_t lastSeenBlock = 0;
    Blank blankLook;
    RoundDial dial;
    std::unique_ptr<juce::SliderParameterAttachment> dialAttachment;
    const ZarvSceneLayout sceneLayout;
    std::unique_ptr<ZarvSceneMotion> scene;
    juce::Random random;
    double lastTickMs = 0.0;
    ZarvWarmCache warmCache;
    int warmedDensity = 0;
    int warmsPending = 0;
    float paintedScale = 0.0f;
    bool memoryToReturn = false;
    std::unique_ptr<ZarvScenePainter> scenePainter;
    juce::ThreadPool warmPool;
    ScaledPictures scaledPictures { warmPool };
    Timed frameTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarvEditor)
};
