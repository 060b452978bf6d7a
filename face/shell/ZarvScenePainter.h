#pragma once

#include "ArtStore.h"
#include "LayerResampler.h"
#include "PaintedTiles.h"
#include "ScaledPictures.h"
#include "SceneCanvas.h"
#include "ZarvScenePlacement.h"

#include <map>
#include <optional>

/** Pictures the editor decoded ahead for one density, by stem. */
using ZarvWarmCache = std::map<juce::String, juce::Image>;

/** Draws the scene's layers from the panel up, each one picture at its layout rectangle, moved by
    its transform, faded by its opacity and, during a dissolve, revealed through a noise mask,
    composited into a canvas that the context then only copies. It keeps no state between paints:
    every paint draws what the level and the shown values hold now. */
class ZarvScenePainter
{
public:
    ZarvScenePainter (const facekit::KitArt& art, const ZarvSceneLayout& layout,
                      const ZarvLevelDissolve& levels, const ZarvSceneShown& shown,
                      const ZarvWarmCache& warmCache);

    /** Draws the layers from the panel to the dial; `sceneTransform` maps design pixels to the
        context's, `warmedDensity` is the density the warm cache holds. */
    void paintLayers (juce::Graphics& g, const juce::AffineTransform& sceneTransform,
                      int warmedDensity) const;

    /** True when the layers draw the panel, the room under everything, themselves: when the
        layout has a room to draw it in. */
    bool drawsPanel() const noexcept { return ! layout.room.isEmpty(); }

    /** Where layers that are only moved find their copies for a screen of no whole density;
        without it they are resampled. */
    void useScaledPictures (ScaledPictures* pictures) noexcept { scaled = pictures; }

    /** The context's rows where the crushed room differs between two crushes, both above
        zero, as the last paint's density draws them: the runs of rows drawn moved by another
        band's shift, grown by the reach of the pictures' filter. The whole room when nothing was
        painted yet. */
    juce::RectangleList<int> crushChangeArea (float squashBefore, float squashAfter,
                                              const juce::AffineTransform& sceneTransform) const;

    /** Lets go of what is kept for pictures that no one else holds any more (a size's copies that
        went, pictures the art store let go of). */
    void forgetUnusedPictures() const;

    /** The picture of an arms pose and of a cymbal state, out-of-range values clamped. */
    static juce::String poseName (ZarvArmsPose pose);
    static juce::String cymbalName (ZarvCymbalState state);

private:
    struct Frame
    {
        juce::Graphics& g;
        const juce::AffineTransform& scene;
        int warmedDensity;
    };

    /** A layer's picture and where it lands: what drawLayer draws. No picture when it draws none. */
    struct PlacedLayer
    {
        const juce::Image* picture = nullptr;
        juce::AffineTransform placed, pictureToContext;
        float physical = 1.0f;
        bool copied = false;
    };

    PlacedLayer placeLayer (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                            const juce::AffineTransform& transform) const;
    /** The panel, unless an opaque room covers it. */
    void drawPanelLayer (const Frame& f) const;
    /** The device pixels that the first picture drawn, the panel or a room over it, covers with
        opaque pixels; none where it leaves any uncovered. */
    juce::Rectangle<int> firstLayerCover (const Frame& f) const;
    void drawCopied (const juce::Image& picture, const juce::AffineTransform& pictureToDevice) const;
    void drawLayer (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                    const juce::AffineTransform& transform, float opacity) const;
    /** Leaves out of the clip the context's pixels that the lip, drawn later, covers with opaque
        pixels. */
    void excludeUnderLip (const Frame& f) const;
    /** The layers from the room to the flash: all that the lip is drawn over. */
    void paintLayersUnderLip (const Frame& f) const;
    /** The copy of a picture scaled for a screen of no whole density, or null. */
    const juce::Image* scaledCopy (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                                   const juce::Image& picture) const;
    bool drawScaledCopy (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                         const juce::Image& picture, const juce::AffineTransform& transform) const;
    void clipToPaintedTiles (const juce::Image& picture, const juce::AffineTransform& pictureToDevice) const;
    void drawMaskedLayer (const Frame& f, const juce::String& name, juce::Rectangle<float> rect,
                          juce::Rectangle<float> reference, const juce::Image& mask,
                          const juce::AffineTransform& transform) const;

    /** The crushed room's bands: rows above the floor, each moved down a whole pixel more than the
        one below it. None without a crush. */
    struct CrushBands
    {
        float floor = 0.0f, top = 0.0f, q = 0.0f, pixelsPerUnit = 1.0f, physical = 1.0f;
        float left = 0.0f, right = 0.0f;
        int count = 0;

        float rowOf (float y, const juce::AffineTransform& scene) const;
        /** Band j's rows in the context's coordinates, drawn moved down by j pixels. */
        juce::Rectangle<float> band (int j, const juce::AffineTransform& scene) const;
        /** The device pixels that band j is drawn clipped to; none for an empty band. */
        juce::Rectangle<int> clip (int j, const juce::AffineTransform& scene) const;
        /** Pixels that the bands surely cover. */
        juce::Rectangle<int> covered (const juce::AffineTransform& scene) const;
    };

    CrushBands crushBands (juce::Graphics& g, const juce::AffineTransform& scene) const;
    CrushBands crushBandsFor (float squash, float pixelsPerUnit, float physical,
                              const juce::AffineTransform& scene) const;
    /** The picture of a set for a scale: the warm cache's, or the art store's. */
    const juce::Image& pictureFor (const Frame& f, const facekit::ArtSet& set, const juce::String& name,
                                   float scale) const;
    bool isOpaque (const Frame& f, const juce::String& name) const;
    bool roomIsOpaque (const Frame& f, int level) const;
    /** The room's rectangle in device pixels, when it lands on whole ones. */
    std::optional<juce::Rectangle<int>> roomOnDevice (const Frame& f) const;
    /** The level of the room drawn first, whole: the one dissolved from, or the level's own. */
    int firstRoomLevel() const noexcept;
    /** True when the room the layers draw first covers the panel with opaque pixels. */
    bool roomCoversPanel (const Frame& f) const;
    void excludeCrushedRows (const Frame& f) const;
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
    // Filled as pictures are first resampled; the pictures live as long as the art does.
    mutable PaintedTiles paintedTiles;
    mutable LayerResampler resampler;
    mutable SceneCanvas canvas;
    // The last clip to a picture's painted tiles, in device pixels; kept for its storage.
    mutable juce::RectangleList<int> clipArea;
    // The density of the last paint, which the next one draws the crush's bands at.
    mutable float paintedPixelsPerUnit = 0.0f, paintedPhysical = 0.0f;
    ScaledPictures* scaled = nullptr;
};
