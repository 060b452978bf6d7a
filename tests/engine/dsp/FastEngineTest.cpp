#include "DrumSignals.h"
#include "Multiversion.h"
#include "RoomEngine.h"
#include "reference/PlainRoomEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Every output sample of the fast engine must lie this close to the plain one's.
constexpr double outputTolerance = 1e-6;
constexpr float reductionToleranceDb = 1e-4f;

struct Move
{
    int atSample;
    double position;
};

struct Case
{
    std::string name;
    double startPosition;
    std::vector<Move> moves;
    int channels = 2;
    int block = 512;
    float level = 1.0f;
};

/** Feeds both engines the same blocks and control moves; returns the largest output difference
    and checks the block reductions on the way. */
template <typename Engine>
void render (Engine& engine, const Case& c, std::vector<float>& left, std::vector<float>& right,
             std::vector<float>& reductions)
{
    engine.prepare (rate, c.channels);
    auto position = c.startPosition;
    auto move = c.moves.begin();
    for (size_t start = 0; start < left.size(); start += (size_t) c.block)
    {
        while (move != c.moves.end() && (size_t) move->atSample <= start)
            position = (move++)->position;
        const auto n = (int) std::min ((size_t) c.block, left.size() - start);
        float* channels[] = { left.data() + start, right.data() + start };
        engine.setControlTarget (position);
        engine.process (channels, c.channels, n);
        reductions.push_back (engine.blockReductionDb());
    }
}
} // namespace

// The fast engine against the plain per-sample loop kept here as the reference: drums at the
// telling positions, held and gliding (with a glide restarted half way), mono and stereo with
// different channels, quiet material that the trim lifts, and block splits that do not divide
// the glide; in every version of the engine's loop that this machine runs.
TEST (FastEngine, FollowsThePlainLoopOnDrumsAtEveryPositionAndThroughGlides)
{
    using multiversion::Version;
    struct Unpin
    {
        ~Unpin() { multiversion::pin (std::nullopt); }
    } const unpin;

    const auto seconds = 6.0;
    const auto glideStart = (int) (2.0 * rate);
    const std::vector<Case> cases {
        { "held at 0", 0.0, {} },
        { "held at 35", 35.0, {} },
        { "held at 62.5", 62.5, {} },
        { "held at 100", 100.0, {} },
        { "glide 0 to 100", 0.0, { { glideStart, 100.0 } } },
        { "glide 100 to 0, restarted", 100.0, { { glideStart, 0.0 }, { glideStart + 1200, 62.5 } }, 2, 300 },
        { "mono 35 to 62.5", 35.0, { { glideStart, 62.5 } }, 1, 512 },
        { "quiet, odd blocks", 35.0, { { glideStart, 50.0 } }, 2, 37, 0.03f },
    };

    const auto leftSource = drumsignals::pattern (rate, seconds, 1);
    const auto rightSource = drumsignals::pattern (rate, seconds, 2);

    for (const auto version : { Version::baseline, Version::x86_64_v3, Version::x86_64_v4 })
    {
        if (! multiversion::pin (version))
            continue;
        for (const auto& c : cases)
        {
            auto scaled = [&c] (std::vector<float> x)
            {
                for (auto& v : x)
                    v *= c.level;
                return x;
            };
            auto fastLeft = scaled (leftSource), fastRight = scaled (rightSource);
            auto plainLeft = fastLeft, plainRight = fastRight;
            std::vector<float> fastReductions, plainReductions;

            RoomEngine fast;
            PlainRoomEngine plain;
            render (fast, c, fastLeft, fastRight, fastReductions);
            render (plain, c, plainLeft, plainRight, plainReductions);

            double largest = 0.0;
            for (size_t i = 0; i < fastLeft.size(); ++i)
            {
                largest = std::max (largest, std::abs ((double) fastLeft[i] - plainLeft[i]));
                if (c.channels == 2)
                    largest = std::max (largest, std::abs ((double) fastRight[i] - plainRight[i]));
            }
            EXPECT_LE (largest, outputTolerance) << c.name << ", version " << (int) version;
            ASSERT_EQ (fastReductions.size(), plainReductions.size());
            for (size_t b = 0; b < fastReductions.size(); ++b)
                ASSERT_NEAR (fastReductions[b], plainReductions[b], reductionToleranceDb)
                    << c.name << ", block " << b;
            ASSERT_GT (*std::max_element (plainReductions.begin(), plainReductions.end()), 1.0f)
                << c.name << ": the material must be compressed";
            std::printf ("version %d, %s: largest difference %.3g\n", (int) version, c.name.c_str(), largest);
        }
    }
}
