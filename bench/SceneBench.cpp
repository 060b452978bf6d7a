// The scene face while the drums play: the frame step and the painting of the regions it asks
// for, as a window of 560 x 420 (1x) or 1120 x 840 (2x) paints them. Needs no display.
#include "FaceSession.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
std::unique_ptr<snapshot::FaceSession> playingSession (int zoom, float control)
{
    snapshot::FaceSetup face;
    face.width = 560 * zoom;
    face.height = 420 * zoom;
    face.control = { { 0.0, control } };
    render::RenderSource audio;
    render::RenderOptions demo;
    demo.demo = true;
    render::openSource (demo, audio);
    std::unique_ptr<snapshot::FaceSession> session;
    snapshot::FaceSession::create (std::move (audio), face, session);
    return session;
}

// One frame: the editor's step and the window's repaint of what it asked for. The frame's audio
// is played outside the timing; a second of playing comes first so the scene is in motion, and
// the pattern's eight seconds are played round again.
void sceneFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto zoom = (int) state.range (0);
    auto session = playingSession (zoom, (float) state.range (1));
    session->runUntil (1.0);
    session->paintAskedFor();

    double seconds = 0.0, worst = 0.0;
    std::int64_t pixels = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        if (session->now() >= 7.9)
            session = playingSession (zoom, (float) state.range (1)), session->runUntil (1.0),
            session->paintAskedFor();

        session->playFrameAudio();
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        session->stepFrame();
        const auto painted = session->paintAskedFor();
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        seconds += took;
        worst = std::max (worst, took);
        pixels += painted.getWidth() * (std::int64_t) painted.getHeight();
    }

    const auto frames = (double) state.iterations();
    state.counters["ms_per_frame"] = seconds * 1e3 / frames;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["painted_share"] = (double) pixels / frames / (560.0 * 420.0 * zoom * zoom);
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
} // namespace

BENCHMARK (wholeFacePaint)
    ->ArgNames ({ "zoom", "control", "playing" })
    ->Args ({ 1, 35, 0 })
    ->Args ({ 2, 35, 0 })
    ->Args ({ 2, 35, 1 })
    ->Args ({ 2, 100, 1 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (sceneFrame)
    ->ArgNames ({ "zoom", "control" })
    ->Args ({ 1, 35 })
    ->Args ({ 2, 35 })
    ->Args ({ 2, 100 })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
