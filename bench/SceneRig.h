#pragma once

#include "ArtFiles.h"
#include "ZarvProcessor.h"
#include "ZarvSceneMotion.h"
#include "ZarvScenePainter.h"

#include <memory>
#include <vector>

/** The scene as the editor drives it, without a window: a real processor playing the generated
    drums in simulated time, the real art from disk with its pictures warmed for the density, and
    an image the size of the face at a zoom to paint into. */
class SceneRig
{
public:
    SceneRig (float zoom, float control);

    void setControl (float value);

    /** Plays dt seconds of the drums through the processor. */
    void playAudio (float dt);
    void tick (float dt);

    /** Plays one frame's worth of audio, then steps the scene. */
    void frame (float dt);

    /** Paints what the last step asked for, as the editor's repaint of those regions would. */
    void paintDirty();
    void paintAll();

    const ZarvSceneMotion& motion() const { return *sceneMotion; }
    const juce::Image& image() const { return canvas; }
    juce::Rectangle<int> lastPaintedArea() const { return painted; }

private:
    struct QuietLamp : ZarvLampFeed
    {
        void setLevel (float, float) override {}
    };

    void paintClipped (const juce::RectangleList<int>& area);
    void warm (int density);

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    ResourceTable files;
    facekit::ArtStore store;
    facekit::KitArt art;
    ZarvSceneLayout layout;
    ZarvProcessor processor;
    QuietLamp lamp;
    std::int32_t lastSeenBlock = 0;
    juce::Random random { 0x5a617276 };
    std::unique_ptr<ZarvSceneMotion> sceneMotion;
    ZarvWarmCache warmCache;
    int warmedDensity = 0;
    std::unique_ptr<ZarvScenePainter> painter;

    juce::AffineTransform sceneTransform;
    juce::Image canvas;
    juce::Rectangle<int> painted;

    std::vector<float> drums;
    size_t position = 0;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
