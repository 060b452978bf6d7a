#include "SceneRig.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr float frameSeconds = 1.0f / 60.0f;

// One frame of the scene while the drums play: the step and the painting of the regions it asks
// for, at 1x (560 x 420) and 2x (1120 x 840). The audio of the frame is played outside the
// timing; a second of playing comes first so the scene is in motion.
void sceneFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto zoom = (float) state.range (0);
    SceneRig rig (zoom, (float) state.range (1));

    for (int i = 0; i < 60; ++i)
    {
        rig.frame (frameSeconds);
        rig.paintDirty();
    }

    double seconds = 0.0, worst = 0.0;
    std::int64_t pixels = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.playAudio (frameSeconds);
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        rig.tick (frameSeconds);
        rig.paintDirty();
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        seconds += took;
        worst = std::max (worst, took);
        pixels += rig.lastPaintedArea().getWidth() * (std::int64_t) rig.lastPaintedArea().getHeight();
    }

    const auto frames = (double) state.iterations();
    state.counters["ms_per_frame"] = seconds * 1e3 / frames;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["painted_share"] =
        (double) pixels / frames / (double) (rig.image().getWidth() * rig.image().getHeight());
}

// One paint of the whole face as it stands after a second of drums (crushed, mid-hit) or with
// no audio yet, for the cost of the full repaints the crush asks for.
void wholeFacePaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SceneRig rig ((float) state.range (0), (float) state.range (1));

    if (state.range (2) != 0)
        while (rig.motion().getShown().shownSquash < 0.5f)
            rig.frame (frameSeconds);

    for (auto _ : state)
        rig.paintAll();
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
