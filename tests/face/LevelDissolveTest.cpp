/*
 * Checks how a control value picks a level, how a change of level is dissolved over time, and how
 * noise becomes the masks that reveal the new picture. The fixture builds a ZarvLevelDissolve from
 * the real room and head pictures. Tests then step it with advanceLevel in fixed frames, or hand
 * its noise to updateMasks with a transition from 0 to 1. The control table and the noise map
 * tests need no artwork and call static functions directly.
 */
#include "SceneArt.h"
#include "ZarvLevelDissolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// A binary fraction, so that 16 frames add up to a quarter second exactly.
constexpr float frame = 1.0f / 64.0f;

// Reads the first byte of each pixel, row by row, so pixel (x, y) lands at y * width + x. That is
// the whole pixel only for single-channel images, which the noise and masks are.
std::vector<int> bytesOf (const juce::Image& image)
{
    std::vector<int> bytes;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            bytes.push_back (*data.getPixelPointer (x, y));

    return bytes;
}

// GoogleTest builds this fixture afresh for each test, so no dissolve or artwork state passes from
// one to the next.
struct Dissolve : testing::Test
{
    ZarvLevelDissolve levelsAt (float value)
    {
        ZarvLevelDissolve levels;
        levels.setUp (value, art.layout.room, art.layout.head);
        return levels;
    }

    RealSceneArt art;
};
} // namespace

TEST (LevelChoice, FollowsTheControlWithHysteresis)
{
    struct Case
    {
        float value;
        int previous;
        int expected;
    };

    const Case cases[] = {
        { 43.0f, 2, 2 },                                                     // past 42.5 by less than 1.5
        { 44.0f, 2, 3 }, { 41.5f, 3, 3 }, { 41.0f, 3, 2 }, { 100.0f, 0, 5 }, // straight to the top
        { 88.0f, 0, 4 }, // one short of the top inside the band
        { 10.0f, 0, 0 }, { 11.5f, 0, 1 }, { 0.0f, 5, 0 },  { 35.0f, 2, 2 },
        { 27.5f, 1, 1 }, { 29.0f, 1, 2 }, { 26.5f, 2, 2 }, { 26.0f, 2, 1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (ZarvLevelDissolve::chooseLevel (c.value, c.previous), c.expected)
            << "value " << c.value << " from " << c.previous;
}

TEST_F (Dissolve, SetUpTakesTheControlsLevelAndSizesTheMasksAtHalfTheDesign)
{
    auto levels = levelsAt (80.0f);
    EXPECT_EQ (levels.getLevel(), 4);
    EXPECT_EQ (levels.getPreviousLevel(), 4);
    EXPECT_FALSE (levels.dissolving());

    for (auto* image : { &levels.getRoomNoise(), &levels.getRoomMask(), &levels.getRoomMaskInverse() })
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 280, 210));

    for (auto* image : { &levels.getHeadNoise(), &levels.getHeadMask(), &levels.getHeadMaskInverse() })
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 48, 40));

    // Null pictures still give usable masks and noise of 8 by 8 pixels, not empty images.
    ZarvLevelDissolve missing;
    missing.setUp (35.0f, {}, {});
    EXPECT_EQ (missing.getRoomMask().getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
    EXPECT_EQ (missing.getHeadNoise().getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
}

TEST_F (Dissolve, AMoveTo50DissolvesForAQuarterSecondAndThenRests)
{
    auto levels = levelsAt (35.0f);
    EXPECT_FALSE (levels.advanceLevel (35.0f, frame));

    auto frames = 0;

    // The call that starts the dissolve also advances it, so the transition is 4/64 after the
    // first frame and 1 after the sixteenth. That last frame still returns true with both levels
    // in place, and the next call returns false.
    while (levels.advanceLevel (50.0f, frame))
    {
        ++frames;
        EXPECT_EQ (levels.getPreviousLevel(), 2);
        EXPECT_EQ (levels.getLevel(), 3);
        EXPECT_FLOAT_EQ (levels.getTransition(), std::min (1.0f, (float) frames * 4.0f * frame));
        // Stops the loop if the dissolve never ends.
        ASSERT_LT (frames, 100);
    }

    EXPECT_EQ (frames, 16);
    EXPECT_FALSE (levels.dissolving());
    EXPECT_FALSE (levels.advanceLevel (50.0f, frame));
}

TEST_F (Dissolve, AChangeDuringADissolveWaitsForItToFinish)
{
    auto levels = levelsAt (35.0f);
    // Counts as the first of the 16 frames, which leaves 15 for the loop below.
    ASSERT_TRUE (levels.advanceLevel (100.0f, frame));
    EXPECT_EQ (levels.getLevel(), 5);

    std::vector<std::pair<int, int>> seen;

    // The control is back at 35 from the first pass, yet the running dissolve from 2 to 5 keeps
    // its target. Of the 40 calls 31 return true, and the other 9 find nothing to do.
    for (int i = 0; i < 40; ++i)
        if (levels.advanceLevel (35.0f, frame))
            seen.emplace_back (levels.getPreviousLevel(), levels.getLevel());

    // 15 more frames of the first dissolve, then 16 of the way back.
    ASSERT_EQ (seen.size(), 31u);
    EXPECT_EQ (std::count (seen.begin(), seen.end(), std::make_pair (2, 5)), 15);
    EXPECT_EQ (std::count (seen.begin(), seen.end(), std::make_pair (5, 2)), 16);
    EXPECT_EQ (seen.front(), std::make_pair (2, 5));
    EXPECT_EQ (levels.getLevel(), 2);
}

TEST_F (Dissolve, MasksUncoverTheNewPictureAsTheNoiseIsPassed)
{
    auto levels = levelsAt (35.0f);
    auto& noise = levels.getRoomNoise();
    // Both masks take the noise's size and a single channel, so that one index means the same
    // pixel in all three byte lists.
    juce::Image mask (juce::Image::SingleChannel, noise.getWidth(), noise.getHeight(), true);
    juce::Image inverse (juce::Image::SingleChannel, noise.getWidth(), noise.getHeight(), true);
    const auto noiseBytes = bytesOf (noise);

    ZarvLevelDissolve::updateMasks (noise, mask, &inverse, 0.0f);
    auto m = bytesOf (mask);
    auto inv = bytesOf (inverse);
    EXPECT_TRUE (std::all_of (m.begin(), m.end(), [] (int b) { return b == 0; }));
    EXPECT_TRUE (std::all_of (inv.begin(), inv.end(), [] (int b) { return b == 255; }));

    ZarvLevelDissolve::updateMasks (noise, mask, &inverse, 1.0f);
    m = bytesOf (mask);
    EXPECT_TRUE (std::all_of (m.begin(), m.end(), [] (int b) { return b == 255; }));

    // Half way, the edge is soft: noise up to 106 is fully uncovered, noise from 149 is still
    // covered, and values between may be partly so.
    ZarvLevelDissolve::updateMasks (noise, mask, &inverse, 0.5f);
    m = bytesOf (mask);
    inv = bytesOf (inverse);
    auto partial = 0;

    for (size_t i = 0; i < m.size(); ++i)
    {
        if (noiseBytes[i] <= 106)
            EXPECT_EQ (m[i], 255);
        else if (noiseBytes[i] >= 149)
            EXPECT_EQ (m[i], 0);
        else
            partial += (m[i] > 0 && m[i] < 255) ? 1 : 0;

        EXPECT_EQ (inv[i], 255 - m[i]);
    }

    // A hard threshold would pass the checks above, so at least one pixel must be partly
    // uncovered.
    EXPECT_GT (partial, 0);

    // Without an inverse only the mask is written.
    ZarvLevelDissolve::updateMasks (noise, mask, nullptr, 1.0f);
    // The mask still held the half-way state, so 255 throughout shows that this call rewrote it.
    EXPECT_EQ (bytesOf (mask), std::vector<int> (m.size(), 255));
}

TEST (NoiseMap, IsEqualisedOverTheWholeByteRangeAndRepeatsPerSeed)
{
    juce::Image a, b, c;
    ZarvLevelDissolve::makeNoiseMap (a, 280, 210, 0x524f4f4d, 5, 3);
    ZarvLevelDissolve::makeNoiseMap (b, 280, 210, 0x524f4f4d, 5, 3);
    ZarvLevelDissolve::makeNoiseMap (c, 280, 210, 0x48454144, 5, 3);

    const auto bytes = bytesOf (a);
    EXPECT_EQ (bytes, bytesOf (b));
    EXPECT_NE (bytes, bytesOf (c));
    EXPECT_EQ (*std::min_element (bytes.begin(), bytes.end()), 0);
    EXPECT_EQ (*std::max_element (bytes.begin(), bytes.end()), 255);

    // A threshold at a fraction of the range uncovers about that fraction of the picture.
    for (auto threshold : { 64, 128, 192 })
    {
        // For 64 the share is 64 / 255, about 0.251: some 14,758 of the 58,800 pixels, give or
        // take 588.
        auto below =
            std::count_if (bytes.begin(), bytes.end(), [threshold] (int v) { return v < threshold; });
        EXPECT_NEAR ((double) below / (double) bytes.size(), threshold / 255.0, 0.01) << threshold;
    }

    // Smooth: neighbours are close far more often than not.
    auto close = 0;

    // Starts at x = 1 because each pixel is compared with its left neighbour, giving 279 pairs a
    // row and 58,590 in all, of which more than 52,731 must differ by 8 or less.
    for (int y = 0; y < 210; ++y)
        for (int x = 1; x < 280; ++x)
            close +=
                std::abs (bytes[(size_t) (y * 280 + x)] - bytes[(size_t) (y * 280 + x - 1)]) <= 8 ? 1 : 0;

    EXPECT_GT (close, 279 * 210 * 9 / 10);
}
