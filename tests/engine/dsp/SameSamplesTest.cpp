#include "BitDigest.h"
#include "DrumSignals.h"
#include "RoomEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 4.0;
constexpr int blockSize = 512;
constexpr int chunkFrames = 4800; // one digest per 0.1 s, so that a failure says where the renders part
constexpr int numChunks = (int) (rate * seconds) / chunkFrames;
constexpr double positions[] = { 0.0, 35.0, 62.5, 100.0 };
constexpr int numPositions = (int) std::size (positions);

// The digests of the reference renders, written by this test (see below).
constexpr std::uint64_t referenceDigests[numPositions][numChunks] = {
#include "reference/SameSamplesDigests.inc"
};

std::uint64_t digestOf (const float* left, const float* right, int frames)
{
    BitDigest digest;
    for (int i = 0; i < frames; ++i)
    {
        digest.add (left[i]);
        digest.add (right[i]);
    }
    return digest.value();
}

// The generated stereo drums through the engine at one position, in blocks as a host sends them.
std::vector<std::uint64_t> chunkDigestsAt (double position)
{
    auto left = drumsignals::pattern (rate, seconds, 1);
    auto right = drumsignals::pattern (rate, seconds, 2); // the same hits, other noise
    RoomEngine engine;
    engine.prepare (rate, 2);
    for (size_t start = 0; start < left.size(); start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, left.size() - start);
        float* channels[] = { left.data() + start, right.data() + start };
        engine.setControlTarget (position);
        engine.process (channels, 2, n);
    }

    std::vector<std::uint64_t> digests;
    for (int c = 0; c < numChunks; ++c)
        digests.push_back (
            digestOf (left.data() + c * chunkFrames, right.data() + c * chunkFrames, chunkFrames));
    return digests;
}
} // namespace

// The engine's output on the generated drums, bit for bit the same on every platform it is built
// for (x86-64 in each of its versions, arm64, Windows): held to digests of the samples that one
// of them rendered. A change of the engine's arithmetic that is meant moves them all; write them
// again with ZARV_WRITE_SAME_SAMPLES=FILE set (the file is reference/SameSamplesDigests.inc) and
// check that every platform then passes.
TEST (SameSamples, DrumsRenderToTheSameBitsOnEveryPlatform)
{
    std::vector<std::vector<std::uint64_t>> rendered;
    for (const auto position : positions)
        rendered.push_back (chunkDigestsAt (position));

    if (const auto* path = std::getenv ("ZARV_WRITE_SAME_SAMPLES"))
    {
        auto* file = std::fopen (path, "w");
        ASSERT_NE (file, nullptr) << path;
        for (int p = 0; p < numPositions; ++p)
        {
            std::fprintf (file, "// position %g\n{\n", positions[p]);
            for (const auto digest : rendered[(size_t) p])
                std::fprintf (file, "    0x%016llxULL,\n", (unsigned long long) digest);
            std::fprintf (file, "},\n");
        }
        std::fclose (file);
        GTEST_SKIP() << "wrote " << path;
    }

    for (int p = 0; p < numPositions; ++p)
        for (int c = 0; c < numChunks; ++c)
            if (rendered[(size_t) p][(size_t) c] != referenceDigests[p][c])
            {
                ADD_FAILURE() << "at position " << positions[p]
                              << " the render first differs from the reference in "
                              << "frames " << c * chunkFrames << " to " << (c + 1) * chunkFrames - 1
                              << " (of " << numChunks * chunkFrames << ")";
                break;
            }
}
