#include "DrumSignals.h"
#include "Multiversion.h"
#include "RoomEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Rendered
{
    std::vector<float> left, right;
    std::vector<float> reductions;
};

// Drums at a position, with a turn of the control half way (so that the glide and the loudness
// holder's analysis run too), in blocks of 512 with a short one at the end.
Rendered render (double position)
{
    Rendered r;
    r.left = drumsignals::pattern (rate, 3.0);
    r.right = r.left;
    for (size_t i = 0; i < r.right.size(); ++i)
        r.right[i] *= i % 3 == 0 ? 0.5f : 0.8f; // channels that differ

    RoomEngine engine;
    engine.prepare (rate, 2);
    engine.setControlTarget (position);
    for (size_t start = 0; start < r.left.size(); start += 512)
    {
        if (start >= r.left.size() / 2)
            engine.setControlTarget (100.0 - position);
        const auto n = (int) std::min<size_t> (512, r.left.size() - start);
        float* channels[] = { r.left.data() + start, r.right.data() + start };
        engine.process (channels, 2, n);
        r.reductions.push_back (engine.blockReductionDb());
    }
    return r;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct Unpin
{
    ~Unpin() { multiversion::pin (std::nullopt); }
};

// The versions beyond the baseline that this build should find here, asked of the processor
// directly.
int widerVersionsHere()
{
#if ZARV_HAS_VERSIONS
    __builtin_cpu_init();
    return (__builtin_cpu_supports ("x86-64-v3") ? 1 : 0) + (__builtin_cpu_supports ("x86-64-v4") ? 1 : 0);
#else
    return 0;
#endif
}
} // namespace

// Every version of the engine's hot loops that this machine runs gives the baseline's output, bit
// for bit, on the same drums.
TEST (EngineVersions, EveryVersionHereComputesTheBaselinesBits)
{
    using multiversion::Version;
    const Unpin unpin;

    int compared = 0;
    for (const auto position : { 0.0, 35.0, 100.0 })
    {
        ASSERT_TRUE (multiversion::pin (Version::baseline));
        const auto baseline = render (position);

        for (const auto version : { Version::x86_64_v3, Version::x86_64_v4 })
        {
            if (! multiversion::pin (version))
                continue;
            SCOPED_TRACE (testing::Message() << "version " << (int) version << ", position " << position);
            const auto other = render (position);
            ++compared;
            EXPECT_TRUE (sameBits (baseline.left, other.left));
            EXPECT_TRUE (sameBits (baseline.right, other.right));
            EXPECT_TRUE (sameBits (baseline.reductions, other.reductions));
        }
    }
    EXPECT_EQ (compared, 3 * widerVersionsHere());
}
