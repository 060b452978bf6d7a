#pragma once

#include "EmbeddedArt.h"
#include "RenderSource.h"
#include "RepaintRecorder.h"
#include "ZarvEditor.h"

#include <memory>
#include <vector>

namespace snapshot
{
/** False for a null image and for one whose pixels could not be allocated. */
bool hasPixels (const juce::Image& image);

/** The control set to a value from a time of the session on. */
struct ControlStep
{
    double at = 0.0;
    float value = (float) defaultPosition;
};

/** How the editor of a session is shown. */
struct FaceSetup
{
    int width = ZarvEditor::firstWidth;
    int height = ZarvEditor::firstHeight;
    float scale = 1.0f;
    bool fallback = false;
    /** In order of time; before the first step the control keeps its default. */
    std::vector<ControlStep> control;
};

/** The failure of a picture of the setup that could not be made, with its size in pixels. */
juce::Result outOfMemoryFor (const FaceSetup& face);

/** The real editor over a real processor and the embedded art, without a window: the audio is
    played through the processor in simulated time and the editor's frames are stepped at 60 Hz of
    that time, as the frame timer would step them while a host plays. The same audio and setup
    give the same frames. */
class FaceSession
{
public:
    static constexpr double frameRate = 60.0;
    static constexpr int blockSize = 512;

    /** Takes over the source's audio; fails when the processor refuses its channels. */
    static juce::Result create (render::RenderSource source, const FaceSetup& setup,
                                std::unique_ptr<FaceSession>& session);

    ~FaceSession();

    /** One frame: the audio up to the frame's time, then the editor's step. */
    void nextFrame();
    /** The two halves of a frame: the audio the frame follows, and the editor's step. */
    void playFrameAudio();
    void stepFrame();
    /** Frames until the session's time is at least the given seconds (whole frames). */
    void runUntil (double seconds);

    /** Frames stepped so far, and the session's time they make. */
    juce::int64 frameCount() const noexcept { return frames; }
    double now() const noexcept { return (double) frames / frameRate; }

    /** True when the last frame began a reaction to a hit: the scene's crush rose, or in the plain
        face the lamp jumped up. */
    bool reactedLastFrame() const noexcept { return reacted; }

    /** The editor as drawn now, at the setup's size and scale; a null image when the memory for
        it cannot be had. */
    juce::Image picture() const;

    /** Paints what the editor asked to repaint since the last call, into a picture kept for it,
        as a window would; returns the region painted. */
    juce::RectangleList<int> paintAskedFor();
    /** The picture those paints have made so far. */
    const juce::Image& windowPicture() const noexcept { return window; }

    ZarvEditor& getEditor() noexcept { return *editor; }
    ZarvProcessor& getProcessor() noexcept { return processor; }

private:
    FaceSession (render::RenderSource source, const FaceSetup& setup);

    juce::Result prepare();
    void playUntil (juce::int64 sample);
    void applyControl();
    void waitForWarmPictures();
    float reaction() const;

    render::RenderSource audio;
    FaceSetup face;
    ZarvProcessor processor;
    std::unique_ptr<EmbeddedArtWithout> plainArt;
    std::unique_ptr<ZarvEditor> editor;
    // Holds the editor and records what it asks to repaint, as a window would.
    juce::Component holder;
    RepaintRecorder* repaints = nullptr;
    juce::Image window;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer noMidi;
    juce::int64 samplesPlayed = 0;
    juce::int64 frames = 0;
    size_t nextControlStep = 0;
    bool reacted = false;
};
} // namespace snapshot
