// The editor's costs on the message thread: opening to the first painted frame, and a frame step
// when nothing changes. Run under a display (xvfb-run) like the GUI tests.
#include "EmbeddedArt.h"
#include "RepaintRecorder.h"
#include "ZarvEditor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void drainMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// A cold open: the last editor's close freed the art, so the store is built and the panel decoded
// again. Warming starts in the background with the first paint.
void openToFirstFrame (benchmark::State& state)
{
    const auto pixelScale = (float) state.range (0);
    ZarvProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<ZarvEditor> (processor);
        editor->setSize (ZarvEditor::firstWidth, ZarvEditor::firstHeight);
        auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, pixelScale);
        benchmark::DoNotOptimize (frame);

        state.PauseTiming();
        editor.reset();
        drainMessages();
        state.ResumeTiming();
    }
}

template <bool plainFace> void restingFrame (benchmark::State& state)
{
    ZarvProcessor processor;
    EmbeddedArtWithout plain ("flash");
    auto editor = plainFace ? std::make_unique<ZarvEditor> (processor, plain.source())
                            : std::make_unique<ZarvEditor> (processor);
    editor->setSize (ZarvEditor::firstWidth, ZarvEditor::firstHeight);

    // Settle: some audio with reduction, then none, until the lamp has gone dark.
    for (int i = 0; i < 30; ++i)
    {
        processor.publishBlock (9.0f, 0.0f, 0.0f, 0.0f);
        editor->frameTick (1.0f / 30.0f);
    }

    for (int i = 0; i < 120; ++i)
        editor->frameTick (1.0f / 30.0f);

    auto& repaints = RepaintRecorder::install (*editor);
    std::int64_t ticks = 0;

    for (auto _ : state)
    {
        editor->frameTick (1.0f / 60.0f);
        ++ticks;
    }

    state.counters["repaintsPerTick"] =
        (double) repaints.areas.size() / (double) juce::jmax<std::int64_t> (ticks, 1);
}

// Repaints per tick once the plain face's lamp has settled, and the step's cost.
void plainFaceAtRest (benchmark::State& state)
{
    restingFrame<true> (state);
}

// The scene face's step when the control and the audio stand still.
void sceneFaceAtRest (benchmark::State& state)
{
    restingFrame<false> (state);
}
} // namespace

BENCHMARK (openToFirstFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (plainFaceAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (sceneFaceAtRest)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
