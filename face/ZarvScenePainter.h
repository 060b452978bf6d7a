#pragma once

#include "ArtStore.h"
#include "ZarvScenePlacement.h"

#include <map>

/** Pictures the editor decoded ahead for one density, by stem. */
using ZarvWarmCache = std::map<juce::String, juce::Image>;

/** Draws the scene's layers over the base's panel, each one picture at its layout rectangle,
    moved by its transform, faded by its opacity and, during a dissolve, revealed through a noise
    mask. It keeps no state: every paint draws what the level and the shown values hold now. */
class ZarvScenePainter
{
public:
    ZarvScenePainter (const facekit::KitArt& art, const ZarvSceneLayout& layout,
                      const ZarvLevelDissolve& levels, const ZarvSceneShown& shown,
                      const ZarvWarmCache& warmCache);

    /** Draws the layers from the room to the dial; `sceneTransform` maps design pixels to the
        context's, `warmedDensity` is the density the warm cache holds. */
    void paintLayers (juce::Graphics& g, const juce::AffineTransform& sceneTransform,
                      int warmedDensity) const;

    /** The picture of an arms pose and of a cymbal state, out-of-range values clamped. */
    static juce::String poseName (int pose);
    static juce::String cymbalName (int state);

private:
    struct Frame
    {
        juce::Graphics& g;
        const juce::AffineTransform& scene;
        int warmedDensity;
    };

    void drawLayer (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                    const juce::AffineTransform& transform, float opacity) const;
    void drawMaskedLayer (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                          juce::Rectangle<float> reference, const juce::Image& mask,
                          const juce::AffineTransform& transform) const;

    void drawRoomPair (const Frame& f, const juce::AffineTransform& transform, bool crushed) const;
    void drawCrushedRoom (const Frame& f) const;
    void drawHeadPair (const Frame& f) const;
    void drawLipPair (const Frame& f) const;

    const facekit::KitArt& art;
    const ZarvSceneLayout& layout;
    const ZarvLevelDissolve& levels;
    const ZarvSceneShown& shown;
    const ZarvWarmCache& warmCache;
    ZarvScenePlacement placement;
};
