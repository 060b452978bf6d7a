/*
 * Picks the reaction level for the control's value and runs the dissolve from the level shown to
 * the new one. setUp must come first: it builds a fixed noise picture for the room and one for the
 * head, each with a mask and an inverse of the same size. After that advanceLevel is called once a
 * frame. It starts a dissolve only when the last one is over, and has updateMasks threshold the
 * noise at the transition's progress, so that pixels turn over in the order of their noise bytes.
 */
#include "ZarvLevelDissolve.h"

#include "ZarvSceneLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The border between a level and the next one up, so lower may be at most count - 2.
float midpoint (int lower)
{
    return (zarvlevels::values[(size_t) lower] + zarvlevels::values[(size_t) lower + 1]) * 0.5f;
}

// Four ASCII letters, the first in the most significant byte.
constexpr std::uint32_t fourCharacterSeed (const char (&text)[5])
{
    return ((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16) |
           ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3];
}

// Half the design resolution is enough for a soft-edged dissolve.
int maskSide (float designSide)
{
    return juce::jmax (8, juce::roundToInt (designSide * 0.5f));
}

float smooth (float t)
{
    return t * t * (3.0f - 2.0f * t);
}

void makeMaskPictures (juce::Image& noise, juce::Image& mask, juce::Image& inverse,
                       juce::Rectangle<float> reference, std::uint32_t seed, int cells, int octaves)
{
    auto width = maskSide (reference.getWidth());
    auto height = maskSide (reference.getHeight());
    ZarvLevelDissolve::makeNoiseMap (noise, width, height, seed, cells, octaves);
    mask = juce::Image (juce::Image::SingleChannel, width, height, true);
    inverse = juce::Image (juce::Image::SingleChannel, width, height, true);
}
} // namespace

// Finds the level by the midpoints first, then holds a move back until the value is 1.5 past the
// border. Between 35 and 50 the border is 42.5: from index 2 a value of 43 stays at 2 and 44 gives
// 3, while from 3 the value must fall to 41 to give 2. A jump over several levels stops one short
// inside that margin.
int ZarvLevelDissolve::chooseLevel (float value, int previous)
{
    auto i = 0;

    for (int j = 1; j < zarvlevels::count; ++j)
    {
        if (value < midpoint (j - 1))
            break;

        i = j;
    }

    if (previous < i && value < midpoint (i - 1) + 1.5f)
        return juce::jmax (previous, i - 1);

    if (i < previous && value > midpoint (i) - 1.5f)
        return juce::jmin (previous, i + 1);

    return i;
}

// Sums grids of random values, each with twice the cells and half the weight of the one before,
// then replaces every sum by its rank. The same seed, size and counts give the same picture.
void ZarvLevelDissolve::makeNoiseMap (juce::Image& out, int width, int height, std::uint32_t seed, int cells,
                                      int octaves)
{
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    out = juce::Image (juce::Image::SingleChannel, width, height, true);

    const auto n = (size_t) width * (size_t) height;
    std::vector<float> acc (n, 0.0f);
    juce::Random random ((juce::int64) seed);

    for (int octave = 0; octave < octaves; ++octave)
    {
        const auto cx = cells << octave;
        const auto cy = juce::jmax (2, (cx * height) / width);
        const auto columns = (size_t) cx + 1;
        // One more row and column than there are cells, because the interpolation reads the
        // neighbours to the right and below.
        std::vector<float> grid (((size_t) cy + 1) * columns);

        for (auto& cell : grid)
            cell = random.nextFloat();

        const auto weight = 1.0f / (float) (1 << octave);

        for (int y = 0; y < height; ++y)
        {
            const auto fy = (float) y / (float) height * (float) cy;
            const auto iy = (size_t) fy;
            const auto ty = smooth (fy - (float) iy);

            for (int x = 0; x < width; ++x)
            {
                const auto fx = (float) x / (float) width * (float) cx;
                const auto ix = (size_t) fx;
                const auto tx = smooth (fx - (float) ix);
                const auto* row = grid.data() + iy * columns;
                const auto* next = row + columns;
                const auto top = row[ix] + (row[ix + 1] - row[ix]) * tx;
                const auto bottom = next[ix] + (next[ix + 1] - next[ix]) * tx;
                acc[(size_t) y * (size_t) width + (size_t) x] += (top + (bottom - top) * ty) * weight;
            }
        }
    }

    auto sorted = acc;
    std::sort (sorted.begin(), sorted.end());
    // Rank 0 becomes byte 0 and rank n - 1 becomes 255; equal sums share the lowest rank. A single
    // pixel divides by 1 instead of 0.
    const auto top = (float) juce::jmax<size_t> (n - 1, 1);

    juce::Image::BitmapData bytes (out, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto value = acc[(size_t) y * (size_t) width + (size_t) x];
            const auto rank = std::lower_bound (sorted.begin(), sorted.end(), value) - sorted.begin();
            *bytes.getPixelPointer (x, y) = (juce::uint8) juce::roundToInt ((float) rank * 255.0f / top);
        }
}

void ZarvLevelDissolve::updateMasks (const juce::Image& noise, juce::Image& mask, juce::Image* inverse,
                                     float progress)
{
    if (! noise.isValid() || ! mask.isValid() || mask.getBounds() != noise.getBounds())
        return;

    // The threshold runs from -25.5 to 280.5, past the bytes at both ends, so that the soft edge
    // clears them: at progress 0 noise 0 gives -25, clamped to 0, and at 1 noise 255 gives 281,
    // clamped to 255.
    const auto threshold = progress * 1.2f * 255.0f - 25.5f;
    const juce::Image::BitmapData source (noise, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (mask, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
        {
            const auto edge = (threshold - (float) *source.getPixelPointer (x, y)) * 6.0f + 128.0f;
            *target.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (edge));
        }

    if (inverse == nullptr || inverse->getBounds() != noise.getBounds())
        return;

    juce::Image::BitmapData opposite (*inverse, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            *opposite.getPixelPointer (x, y) = (juce::uint8) (255 - *target.getPixelPointer (x, y));
}

void ZarvLevelDissolve::setUp (float value, juce::Rectangle<float> roomRect, juce::Rectangle<float> headRect)
{
    levelChoice = level = previousLevel = chooseLevel (value, 2);
    makeMaskPictures (roomNoise, roomMask, roomMaskInverse, roomRect, fourCharacterSeed ("ROOM"), 5, 3);
    makeMaskPictures (headNoise, headMask, headMaskInverse, headRect, fourCharacterSeed ("HEAD"), 3, 2);
}

bool ZarvLevelDissolve::advanceLevel (float value, float dt)
{
    // The choice follows the value even during a dissolve, but level takes it up only once the
    // transition has reached 1.
    levelChoice = chooseLevel (value, levelChoice);

    if (transition >= 1.0f)
    {
        if (levelChoice == level)
            return false;

        previousLevel = level;
        level = levelChoice;
        transition = 0.0f;
    }

    transition = juce::jmin (transition + 4.0f * dt, 1.0f);
    updateMasks (roomNoise, roomMask, &roomMaskInverse, transition);
    updateMasks (headNoise, headMask, &headMaskInverse, transition);
    return true;
}
