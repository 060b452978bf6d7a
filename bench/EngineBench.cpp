#include "DrumSignals.h"
#include "RoomEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The engine at one control position on ten seconds of stereo drum-like material, in blocks of
// 512 as a host would call it; reports the cost per stereo sample and the real-time factor.
void processAtPosition (benchmark::State& state)
{
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as in a host callback

    const auto position = (double) state.range (0);
    const auto source = drumsignals::pattern (rate, 10.0);
    std::vector<float> left (source), right (source);

    RoomEngine engine;
    engine.prepare (rate, 2);
    engine.setControlTarget (position);

    size_t start = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (start + blockSize > source.size())
        {
            std::copy (source.begin(), source.end(), left.begin());
            std::copy (source.begin(), source.end(), right.begin());
            start = 0;
        }
        float* channels[] = { left.data() + start, right.data() + start };
        engine.setControlTarget (position);
        engine.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (left[start]);
        start += blockSize;
    }

    const auto elapsedSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    const auto samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["ns_per_stereo_sample"] = elapsedSeconds * 1e9 / samples;
    state.counters["realtime_factor"] = samples / rate / elapsedSeconds;
}
} // namespace

// Run with --benchmark_repetitions=N for the spread on a shared machine: the minimum is the
// figure least disturbed by other work, the median the typical one.
BENCHMARK (processAtPosition)
    ->DenseRange (0, 100, 10)
    ->Arg (35)
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", [] (const std::vector<double>& v)
                         { return *std::min_element (v.begin(), v.end()); });

BENCHMARK_MAIN();
