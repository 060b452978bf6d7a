#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** The reaction level shown for the control, chosen with hysteresis, and the quarter-second
    dissolve between two levels through masks thresholded from fixed noise pictures. */
class ZarvLevelDissolve
{
public:
    /** The level index for a control value; a level is left only 1.5 past the midpoint. */
    static int chooseLevel (float value, int previous);

    /** Smooth value noise over a w by h single-channel picture, equalised to spread its bytes
        evenly over 0..255. */
    static void makeNoiseMap (juce::Image& out, int width, int height, std::uint32_t seed, int cells,
                              int octaves);

    /** Thresholds the noise at progress p into the mask (and 255 minus it into the inverse). */
    static void updateMasks (const juce::Image& noise, juce::Image& mask, juce::Image* inverse,
                             float progress);

    /** Chooses the level for the control's value and builds the noise and mask pictures over the
        room and head rectangles (design pixels). */
    void setUp (float value, juce::Rectangle<float> roomRect, juce::Rectangle<float> headRect);

    /** One frame; true when the whole scene must be repainted. */
    bool advanceLevel (float value, float dt);

    bool dissolving() const noexcept { return transition < 1.0f && previousLevel != level; }

    int getLevelChoice() const noexcept { return levelChoice; }
    int getLevel() const noexcept { return level; }
    int getPreviousLevel() const noexcept { return previousLevel; }
    float getTransition() const noexcept { return transition; }

    const juce::Image& getRoomNoise() const noexcept { return roomNoise; }
    const juce::Image& getRoomMask() const noexcept { return roomMask; }
    const juce::Image& getRoomMaskInverse() const noexcept { return roomMaskInverse; }
    const juce::Image& getHeadNoise() const noexcept { return headNoise; }
    const juce::Image& getHeadMask() const noexcept { return headMask; }
    const juce::Image& getHeadMaskInverse() const noexcept { return headMaskInverse; }

private:
    int levelChoice = 2;
    int level = 2;
    int previousLevel = 2;
    float transition = 1.0f;

    juce::Image roomNoise, roomMask, roomMaskInverse;
    juce::Image headNoise, headMask, headMaskInverse;
};
