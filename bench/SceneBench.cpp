// The scene face while the drums play: the frame step and the painting of the regions it asks
// for, as a window of 560 x 420 (size 100), 840 x 630 (150, where hosts open it) or 1120 x 840
// (200) paints them. Needs no display.
#include "EmbeddedArt.h"
#include "FaceSession.h"
#include "LayerResampler.h"
#include "PaintedTiles.h"
#include "SceneCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
std::unique_ptr<snapshot::FaceSession> playingSession (int percent, float control)
{
    snapshot::FaceSetup face;
    face.width = ZarvEditor::firstWidth * percent / 100;
    face.height = ZarvEditor::firstHeight * percent / 100;
    face.control = { { 0.0, control } };
    render::RenderSource audio;
    render::RenderOptions demo;
    demo.demo = true;
    render::openSource (demo, audio);
    std::unique_ptr<snapshot::FaceSession> session;
    snapshot::FaceSession::create (std::move (audio), face, session);
    // As a window draws, from the copies scaled for a screen of no whole density.
    session->getEditor().useScaledCopies (true);
    return session;
}

// A window at no whole density copies pictures that its art thread scaled for it, which arrive
// through the message queue within a few frames of being asked for: the frames timed draw them.
void settleScaledCopies (snapshot::FaceSession& session)
{
    while (session.getEditor().getScaledPictures().waiting() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// One frame: the editor's step and the window's repaint of what it asked for. The frame's audio
// is played outside the timing; a second of playing comes first so the scene is in motion, and
// the pattern's eight seconds are played round again.
void sceneFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto percent = (int) state.range (0);
    auto session = playingSession (percent, (float) state.range (1));
    session->runUntil (1.0);
    session->paintAskedFor();

    double seconds = 0.0, worst = 0.0;
    std::int64_t pixels = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        if (session->now() >= 7.9)
            session = playingSession (percent, (float) state.range (1)), session->runUntil (1.0),
            session->paintAskedFor();

        session->playFrameAudio();
        settleScaledCopies (*session);
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        session->stepFrame();
        const auto painted = session->paintAskedFor();
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        seconds += took;
        worst = std::max (worst, took);
        for (auto& area : painted)
            pixels += area.getWidth() * (std::int64_t) area.getHeight();
    }

    const auto frames = (double) state.iterations();
    state.counters["ms_per_frame"] = seconds * 1e3 / frames;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["painted_share"] =
        (double) pixels / frames /
        ((double) ZarvEditor::firstWidth * ZarvEditor::firstHeight * percent * percent / 1e4);
}

// One paint of the whole window as it stands at rest or just after a hit (crushed), for the cost
// of the full repaints the crush asks for.
void wholeFacePaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto session = playingSession ((int) state.range (0), (float) state.range (1));

    // The frame after the first hit past a second of playing, while the room is crushed.
    if (state.range (2) != 0)
        for (session->runUntil (1.0); ! session->reactedLastFrame() && session->now() < 7.0;)
            session->nextFrame();

    for (auto _ : state)
    {
        session->getEditor().repaint();
        session->paintAskedFor();
    }
}

// One turned or stretched layer drawn at 2x into a window's picture, by the renderer's resampler
// or by ours, clipped to its painted tiles as the scene draws it: a ripple halfway, a microphone
// leant 9 degrees, the dial turned.
void layerDraw (benchmark::State& state)
{
    struct Case
    {
        const char* picture;
        juce::Rectangle<float> rect;
        juce::AffineTransform transform;
        float opacity;
    };

    const Case cases[] = {
        { "ripples2x_png",
          { 98.0f, 233.0f, 369.0f, 68.0f },
          juce::AffineTransform::scale (0.975f, 0.99f, 281.547f, 251.381f),
          0.35f },
        { "micL2x_png",
          { 140.0f, 86.0f, 84.0f, 167.0f },
          juce::AffineTransform::rotation (-9.4f * juce::MathConstants<float>::pi / 180.0f, 167.459f,
                                           250.608f),
          1.0f },
        { "dial2x_png",
          { 13.0f, 329.0f, 46.0f, 46.0f },
          juce::AffineTransform::rotation (0.5f, 35.773f, 351.74f),
          1.0f },
    };
    const auto& c = cases[state.range (0)];
    const auto picture = embeddedPicture (c.picture);
    const auto pictureToDesign =
        juce::AffineTransform::scale (c.rect.getWidth() / (float) picture.getWidth(),
                                      c.rect.getHeight() / (float) picture.getHeight())
            .translated (c.rect.getPosition())
            .followedBy (c.transform);
    juce::Image window (juce::Image::RGB, 1120, 840, true, juce::SoftwareImageType());
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    PaintedTiles tiles;
    SceneCanvas canvas;
    const auto ourWay = state.range (1) != 0;
    const auto pictureToDevice = pictureToDesign.scaled (2.0f);

    for (auto _ : state)
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::RectangleList<int> area, deviceArea;

        for (auto& tile : tiles.of (picture))
        {
            area.add (tile.toFloat().transformedBy (pictureToDesign).getSmallestIntegerContainer());
            deviceArea.add (tile.toFloat().transformedBy (pictureToDevice).getSmallestIntegerContainer());
        }

        g.reduceClipRegion (area);

        if (! ourWay)
        {
            g.setOpacity (c.opacity);
            g.drawImageTransformed (picture, pictureToDesign, false);
            continue;
        }

        // Into a canvas over what the clip leaves, which the window then copies; resampled afresh,
        // as a layer is drawn where it moved.
        LayerResampler ours;

        if (canvas.begin (g, {}))
        {
            canvas.setOpacity (c.opacity);
            canvas.reduceClip (deviceArea);

            if (! ours.draw (canvas, picture, pictureToDevice, tiles.edgesClear (picture), &deviceArea))
                canvas.drawTransformed (picture, pictureToDevice);

            canvas.finish (g);
        }
    }
}
} // namespace

BENCHMARK (layerDraw)
    ->ArgNames ({ "layer", "ours" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (wholeFacePaint)
    ->ArgNames ({ "size", "control", "playing" })
    ->Args ({ 100, 35, 0 })
    ->Args ({ 200, 35, 0 })
    ->Args ({ 200, 35, 1 })
    ->Args ({ 200, 100, 1 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (sceneFrame)
    ->ArgNames ({ "size", "control" })
    ->Args ({ 100, 35 })
    ->Args ({ 150, 35 })
    ->Args ({ 200, 35 })
    ->Args ({ 200, 100 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
