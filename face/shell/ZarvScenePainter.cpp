#include "ZarvScenePainter.h"

#include <cmath>
#include <vector>

namespace
{
using Rect = juce::Rectangle<float>;

// In the order of the poses and states.
const char* const poseNames[] = { "armsHit",       "armsTomUp",     "armsTomMid",
                                  "armsCymbalHit", "armsCymbalMid", "armsSilence" };
const char* const cymbalNames[] = { "cymbal", "cymbalL", "cymbalR" };

float linearScale (const juce::AffineTransform& t)
{
    return std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
}

bool isTranslation (const juce::AffineTransform& t)
{
    return t.mat00 == 1.0f && t.mat11 == 1.0f && t.mat01 == 0.0f && t.mat10 == 0.0f;
}

// Whether the renderer copies a picture drawn through this transform rather than resampling it,
// when its position lands near a whole pixel (as a snapped placement does).
bool copiedPixelForPixel (const juce::AffineTransform& pictureToContext, float physical)
{
    return LayerResampler::unscaledOnDevice (pictureToContext.scaled (physical));
}

// A layer that is only moved lands its corner on a whole pixel, so that it is copied rather than
// resampled: the crush moves most of the scene by fractions of a pixel. Layers moved together
// keep lining up, as the same shift rounds the same way for all of them. The renderer copies
// only when the position's fraction is a little above a whole pixel, never below it, so the
// corner is put a 64th of a pixel past it.
juce::AffineTransform snappedPlacement (const juce::AffineTransform& transform,
                                        const juce::AffineTransform& scene, juce::Point<float> corner,
                                        float physical)
{
    auto full = transform.followedBy (scene);

    if (! isTranslation (transform))
        return full;

    constexpr auto bias = 1.0f / 64.0f;
    auto p = corner.transformedBy (full) * physical;
    return full.translated ((std::round (p.x) - p.x + bias) / physical,
                            (std::round (p.y) - p.y + bias) / physical);
}

// A rectangle of the context's pixels in the device's, each edge on the nearest device pixel.
juce::Rectangle<int> onDevice (juce::Rectangle<float> r, float physical)
{
    return juce::Rectangle<int>::leftTopRightBottom (
        juce::roundToInt (r.getX() * physical), juce::roundToInt (r.getY() * physical),
        juce::roundToInt (r.getRight() * physical), juce::roundToInt (r.getBottom() * physical));
}
} // namespace

ZarvScenePainter::ZarvScenePainter (const facekit::KitArt& kitArt, const ZarvSceneLayout& sceneLayout,
                                    const ZarvLevelDissolve& levelState, const ZarvSceneShown& shownValues,
                                    const ZarvWarmCache& cache)
    : art (kitArt), layout (sceneLayout), levels (levelState), shown (shownValues), warmCache (cache),
      placement (sceneLayout, levelState, shownValues)
{
}

void ZarvScenePainter::forgetUnusedPictures() const
{
    paintedTiles.forgetUnused();
    resampler.forgetUnused();
}

juce::String ZarvScenePainter::poseName (ZarvArmsPose pose)
{
    return poseNames[juce::jlimit (0, (int) ZarvArmsPose::silence, (int) pose)];
}

juce::String ZarvScenePainter::cymbalName (ZarvCymbalState state)
{
    return cymbalNames[juce::jlimit (0, (int) ZarvCymbalState::swungRight, (int) state)];
}

void ZarvScenePainter::paintLayers (juce::Graphics& g, const juce::AffineTransform& sceneTransform,
                                    int warmedDensity) const
{
    const Frame f { g, sceneTransform, warmedDensity };
    canvas.useScale (art.scaleFor (g));

    if (! canvas.begin (g, firstLayerCover (f)))
        return;

    {
        // What the lip will cover is drawn for nothing before it.
        const SceneCanvas::ScopedState underLip (canvas);
        excludeUnderLip (f);
        drawPanelLayer (f);
        paintLayersUnderLip (f);
    }

    drawLipPair (f);

    if (shown.shownHose > 0.0f)
    {
        drawLayer (f, "hose", layout.hose, {}, shown.shownHose * placement.hoseStrength());
        drawLayer (f, "puff", layout.puff, {}, shown.shownHose);
    }

    if (shown.shownLamp > 0.0f)
        drawLayer (f, "lampLit", layout.lampLit, {}, shown.shownLamp);

    drawLayer (f, "dial", layout.dial, placement.dialTransform(), 1.0f);
    canvas.finish (g);
}

void ZarvScenePainter::paintLayersUnderLip (const Frame& f) const
{
    const auto shift = placement.shiftTransform();

    {
        const SceneCanvas::ScopedState saved (canvas);
        excludeCrushedRows (f);
        drawRoomPair (f, {}, false);
    }

    if (shown.shownSquash > 0.0f)
        drawCrushedRoom (f);

    if (shown.shownRipple < 1.0f)
        drawLayer (f, "ripples", layout.ripples,
                   placement.rippleTransform (shown.shownRipple).followedBy (shift),
                   std::pow (1.0f - shown.shownRipple, 1.5f));

    const auto micLeft = placement.micTransform (ZarvScenePlacement::Side::left, shown.shownSpring);
    drawLayer (f, "micL", layout.micL, micLeft, 1.0f);

    if (shown.shownShake > 0.0f)
        drawLayer (f, "micShakeL", layout.micShakeL, micLeft, shown.shownShake);

    const auto micRight = placement.micTransform (ZarvScenePlacement::Side::right, shown.shownSpring);
    drawLayer (f, "micR", layout.micR, micRight, 1.0f);

    if (shown.shownShake > 0.0f)
        drawLayer (f, "micShakeR", layout.micShakeR, micRight, shown.shownShake);

    drawLayer (f, "kickLeg", layout.kickLeg, placement.legTransform().followedBy (shift), 1.0f);
    drawLayer (f, "body", layout.body, shift, 1.0f);
    drawHeadPair (f);

    if (shown.shownWince)
        drawLayer (f, "wince", layout.wince, shift, 1.0f);
    else if (shown.shownBlink)
        drawLayer (f, "blink", layout.blink, shift, 1.0f);

    if (shown.shownSweat < 1.0f)
    {
        // In fast, out slowly.
        const auto p = shown.shownSweat;
        drawLayer (f, "sweat", layout.sweat, placement.sweatTransform (p).followedBy (shift),
                   p < 0.1f ? p / 0.1f : 1.0f - p * p);
    }

    drawLayer (f, poseName (shown.shownPose), layout.arms, shift, 1.0f);
    drawLayer (f, "kit", layout.kit, shift, 1.0f);
    drawLayer (f, "tomL", layout.tomL, shift, 1.0f);
    drawLayer (f, "tomR", layout.tomR, placement.tomTransform().followedBy (shift), 1.0f);
    drawLayer (f, cymbalName (shown.shownCymbal), layout.cymbalArea, shift, 1.0f);

    if (shown.shownBoom > 0.0f)
        drawLayer (f, "kickBoom", layout.kickBoom, shift, shown.shownBoom);

    if (shown.shownFlash > 0.0f)
        drawLayer (f, "flash", layout.flash, shift, shown.shownFlash);
}

void ZarvScenePainter::drawRoomPair (const Frame& f, const juce::AffineTransform& transform,
                                     bool crushed) const
{
    if (levels.dissolving())
    {
        drawLayer (f, zarvlevels::roomName (levels.getPreviousLevel()), layout.room, transform, 1.0f);
        drawMaskedLayer (f, zarvlevels::roomName (levels.getLevel()), layout.room, layout.room,
                         levels.getRoomMask(), transform);
        return;
    }

    // The base's panel already shows this room.
    if (levels.getLevel() == zarvlevels::panelLevel && ! crushed)
        return;

    drawLayer (f, zarvlevels::roomName (levels.getLevel()), layout.room, transform, 1.0f);
}

ZarvScenePainter::CrushBands ZarvScenePainter::crushBands (juce::Graphics& g,
                                                           const juce::AffineTransform& scene) const
{
    paintedPixelsPerUnit = art.scaleFor (g);
    paintedPhysical = g.getInternalContext().getPhysicalPixelScaleFactor();
    return crushBandsFor (shown.shownSquash, paintedPixelsPerUnit, paintedPhysical, scene);
}

ZarvScenePainter::CrushBands ZarvScenePainter::crushBandsFor (float squash, float pixelsPerUnit,
                                                              float physical,
                                                              const juce::AffineTransform& scene) const
{
    // Only the room above the floor line is crushed: scaled towards the floor by at most 1.2
    // percent. Resampling the whole room for that would cost more than the rest of the scene, so
    // it is drawn as bands, each moved down by a whole pixel more than the one below it: the rows
    // the scale would squeeze out are dropped evenly, as a nearest-pixel scale would.
    CrushBands bands;
    const auto& room = layout.room;
    bands.floor = layout.floorY;
    const auto above = juce::jmax (bands.floor - room.getY(), 0.0f);
    const auto c = placement.squashTransformFor (squash).mat11;
    bands.pixelsPerUnit = pixelsPerUnit;
    bands.physical = physical;

    if (squash <= 0.0f || above <= 0.0f || ! (c > 0.0f) || ! (bands.pixelsPerUnit > 0.0f) ||
        ! (bands.physical > 0.0f))
        return bands;

    // Design units per pixel of shift gained per design unit above the floor.
    bands.q = (1.0f / c - 1.0f) * bands.pixelsPerUnit;
    bands.top = bands.floor - above * c;
    bands.count = (int) std::ceil (above * (1.0f - c) * bands.pixelsPerUnit) + 1;
    bands.left = room.getTopLeft().transformedBy (scene).x;
    bands.right = room.getTopRight().transformedBy (scene).x;
    return bands;
}

juce::RectangleList<int> ZarvScenePainter::crushChangeArea (float squashBefore, float squashAfter,
                                                            const juce::AffineTransform& scene) const
{
    const auto whole = layout.room.transformedBy (scene).getSmallestIntegerContainer();
    const auto before = crushBandsFor (squashBefore, paintedPixelsPerUnit, paintedPhysical, scene);
    const auto after = crushBandsFor (squashAfter, paintedPixelsPerUnit, paintedPhysical, scene);

    if (before.count == 0 || after.count == 0)
        return whole;

    // Each device row shows the room's row as many pixels above it as the last band drawn over it
    // is moved down: a row drawn by a band of the same shift in both crushes shows the same pixels.
    // Where no band is drawn the room shows as it stands, which differs at its antialiased edges
    // from a band moved by nothing. Only the runs of rows that differ are redrawn.
    constexpr auto noBand = -1;
    const auto physical = paintedPhysical;
    const auto firstRow = (int) std::floor ((float) whole.getY() * physical);
    const auto rows = juce::jmax (0, (int) std::ceil ((float) whole.getBottom() * physical) - firstRow);
    std::vector<int> shiftBefore, shiftAfter;

    auto rowShifts = [&] (const CrushBands& bands, std::vector<int>& shift)
    {
        shift.assign ((size_t) rows, noBand);

        for (int j = 0; j < bands.count; ++j)
        {
            const auto clip = bands.clip (j, scene);

            for (auto row = juce::jmax (clip.getY(), firstRow);
                 row < juce::jmin (clip.getBottom(), firstRow + rows); ++row)
                shift[(size_t) (row - firstRow)] = j;
        }
    };

    rowShifts (before, shiftBefore);
    rowShifts (after, shiftAfter);

    constexpr auto filterReach = 2;
    juce::RectangleList<int> changed;

    for (int row = 0; row < rows;)
    {
        if (shiftBefore[(size_t) row] == shiftAfter[(size_t) row])
        {
            ++row;
            continue;
        }

        const auto runStart = row;

        while (row < rows && shiftBefore[(size_t) row] != shiftAfter[(size_t) row])
            ++row;

        const auto top = (int) std::floor ((float) (firstRow + runStart) / physical);
        const auto bottom = (int) std::ceil ((float) (firstRow + row) / physical);
        changed.add (juce::Rectangle<int>::leftTopRightBottom (whole.getX(), top, whole.getRight(), bottom)
                         .expanded (filterReach)
                         .getIntersection (whole));
    }

    return changed;
}

float ZarvScenePainter::CrushBands::rowOf (float y, const juce::AffineTransform& scene) const
{
    // The device row nearest a design height, in the context's logical coordinates.
    return std::round (juce::Point<float> (0.0f, y).transformedBy (scene).y * physical) / physical;
}

juce::Rectangle<float> ZarvScenePainter::CrushBands::band (int j, const juce::AffineTransform& scene) const
{
    const auto lower = q > 0.0f ? floor - ((float) j - 0.5f) / q : floor;
    const auto upper = q > 0.0f ? floor - ((float) j + 0.5f) / q : top;
    const auto bandTop = rowOf (juce::jlimit (top, floor, upper), scene);
    const auto bandBottom = rowOf (juce::jlimit (top, floor, lower), scene);
    return juce::Rectangle<float>::leftTopRightBottom (left, bandTop, right,
                                                       juce::jmax (bandTop, bandBottom));
}

juce::Rectangle<int> ZarvScenePainter::CrushBands::clip (int j, const juce::AffineTransform& scene) const
{
    const auto area = band (j, scene);
    return area.isEmpty() ? juce::Rectangle<int>()
                          : onDevice (area.getSmallestIntegerContainer().toFloat(), physical);
}

juce::Rectangle<int> ZarvScenePainter::CrushBands::covered (const juce::AffineTransform& scene) const
{
    if (count == 0)
        return {};

    // The bands meet edge to edge from the top row to the floor's; kept two pixels inside them, so
    // that a rounding at their edges never uncovers what is left out under them.
    const auto all =
        juce::Rectangle<float>::leftTopRightBottom (left, rowOf (top, scene), right, rowOf (floor, scene));
    return juce::Rectangle<int>::leftTopRightBottom (
               (int) std::ceil (all.getX()), (int) std::ceil (all.getY()), (int) std::floor (all.getRight()),
               (int) std::floor (all.getBottom()))
        .reduced (2);
}

void ZarvScenePainter::excludeCrushedRows (const Frame& f) const
{
    // The crushed room is drawn over the rows above the floor; where it covers them with opaque
    // pictures, the room under it would be drawn for nothing.
    auto opaque = [&] (int level) { return roomIsOpaque (f, level); };

    if (shown.shownSquash > 0.0f && opaque (levels.getLevel()) &&
        (! levels.dissolving() || opaque (levels.getPreviousLevel())))
    {
        const auto covered = crushBands (f.g, f.scene).covered (f.scene);

        if (! covered.isEmpty())
            canvas.excludeClip (onDevice (covered.toFloat(), canvas.physicalScale()));
    }
}

void ZarvScenePainter::drawCrushedRoom (const Frame& f) const
{
    const auto bands = crushBands (f.g, f.scene);

    for (int j = 0; j < bands.count; ++j)
    {
        const auto clip = bands.clip (j, f.scene);

        if (clip.isEmpty())
            continue;

        const SceneCanvas::ScopedState saved (canvas);
        canvas.reduceClip (clip);
        drawRoomPair (f, juce::AffineTransform::translation (0.0f, (float) j / bands.pixelsPerUnit), true);
    }
}

void ZarvScenePainter::excludeUnderLip (const Frame& f) const
{
    const auto level = levels.getLevel();
    const auto name = zarvlevels::lipName (level);

    if (levels.dissolving() || name.isEmpty() || ScaledPictures::wanted (art.scaleFor (f.g)))
        return;

    const auto lip = placeLayer (f, name, layout.lipRect (level), placement.shiftTransform());

    if (lip.picture == nullptr)
        return;

    // Only where it lands on whole device pixels.
    if (const auto corner = LayerResampler::copiedAt (lip.pictureToContext.scaled (lip.physical)))
        for (auto& tile : paintedTiles.opaqueTiles (*lip.picture))
            canvas.excludeClip (tile + *corner);
}

void ZarvScenePainter::drawHeadPair (const Frame& f) const
{
    const auto shift = placement.shiftTransform();
    const auto& head = layout.head;

    if (levels.dissolving())
    {
        drawMaskedLayer (f, zarvlevels::headName (levels.getPreviousLevel()), head, head,
                         levels.getHeadMaskInverse(), shift);
        drawMaskedLayer (f, zarvlevels::headName (levels.getLevel()), head, head, levels.getHeadMask(),
                         shift);
        return;
    }

    drawLayer (f, zarvlevels::headName (levels.getLevel()), head, shift, 1.0f);
}

void ZarvScenePainter::drawLipPair (const Frame& f) const
{
    const auto shift = placement.shiftTransform();

    if (levels.dissolving())
    {
        auto before = zarvlevels::lipName (levels.getPreviousLevel());

        if (before.isNotEmpty())
            drawMaskedLayer (f, before, layout.lipRect (levels.getPreviousLevel()), layout.room,
                             levels.getRoomMaskInverse(), shift);

        auto now = zarvlevels::lipName (levels.getLevel());

        if (now.isNotEmpty())
            drawMaskedLayer (f, now, layout.lipRect (levels.getLevel()), layout.room, levels.getRoomMask(),
                             shift);

        return;
    }

    auto now = zarvlevels::lipName (levels.getLevel());

    if (now.isNotEmpty())
        drawLayer (f, now, layout.lipRect (levels.getLevel()), shift, 1.0f);
}

ZarvScenePainter::PlacedLayer ZarvScenePainter::placeLayer (const Frame& f, const juce::String& name,
                                                            Rect rect,
                                                            const juce::AffineTransform& transform) const
{
    const auto* set = art.find (name);

    if (set == nullptr || rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f)
        return {};

    const auto k = linearScale (transform);
    const auto s = art.scaleFor (f.g);

    // A layer scaled up is drawn from a denser picture.
    const auto& picture = pictureFor (f, *set, name, k * s);

    if (! picture.isValid())
        return {};

    PlacedLayer layer;
    layer.picture = &picture;
    layer.physical = f.g.getInternalContext().getPhysicalPixelScaleFactor();
    layer.placed = snappedPlacement (transform, f.scene, rect.getPosition(), layer.physical);
    layer.pictureToContext = juce::AffineTransform::scale (rect.getWidth() / (float) picture.getWidth(),
                                                           rect.getHeight() / (float) picture.getHeight())
                                 .translated (rect.getX(), rect.getY())
                                 .followedBy (layer.placed);
    layer.copied = isTranslation (transform) && copiedPixelForPixel (layer.pictureToContext, layer.physical);
    return layer;
}

void ZarvScenePainter::drawLayer (const Frame& f, const juce::String& name, Rect rect,
                                  const juce::AffineTransform& transform, float opacity) const
{
    const auto layer = placeLayer (f, name, rect, transform);

    if (layer.picture == nullptr || ! (opacity > 0.0f))
        return;

    const auto& picture = *layer.picture;
    const SceneCanvas::ScopedState saved (canvas);
    canvas.setOpacity (juce::jmin (opacity, 1.0f));

    if (isTranslation (transform) && drawScaledCopy (f, name, rect, picture, transform))
        return;

    // A layer costs every pixel of its rectangle, a resampled one most of all; where most of a
    // picture is empty, only its painted tiles are drawn. A layer copied pixel for pixel is drawn
    // exactly as without the clip; a resampled one is only moved: it is resampled as before.
    const auto toDevice = layer.pictureToContext.scaled (layer.physical);
    const auto clipped =
        (! isTranslation (transform) || layer.copied) && paintedTiles.worthClipping (picture);

    if (clipped)
        clipToPaintedTiles (picture, toDevice);

    if (layer.copied)
    {
        drawCopied (picture, toDevice);
        return;
    }

    resampler.useScale (art.scaleFor (f.g));

    if (! resampler.draw (canvas, picture, toDevice, paintedTiles.edgesClear (picture),
                          clipped ? &clipArea : nullptr))
        drawCopied (picture, toDevice);
}

void ZarvScenePainter::drawCopied (const juce::Image& picture,
                                   const juce::AffineTransform& pictureToDevice) const
{
    const auto corner = LayerResampler::copiedAt (pictureToDevice);

    if (! corner)
    {
        canvas.drawTransformed (picture, pictureToDevice);
        return;
    }

    // Only the part under the clip.
    const auto part = (canvas.clipBounds() - *corner).getIntersection (picture.getBounds());

    if (! part.isEmpty())
        canvas.copy (picture, part, *corner + part.getPosition());
}

const juce::Image* ZarvScenePainter::scaledCopy (const Frame& f, const juce::String& name, Rect rect,
                                                 const juce::Image& picture) const
{
    const auto deviceScale = art.scaleFor (f.g);

    if (scaled == nullptr || ! ScaledPictures::wanted (deviceScale))
        return nullptr;

    return scaled->find (name, picture, (rect.withZeroOrigin() * deviceScale).getSmallestIntegerContainer(),
                         deviceScale);
}

bool ZarvScenePainter::drawScaledCopy (const Frame& f, const juce::String& name, Rect rect,
                                       const juce::Image& picture,
                                       const juce::AffineTransform& transform) const
{
    const auto* copy = scaledCopy (f, name, rect, picture);

    if (copy == nullptr)
        return false;

    // Pixel for pixel, its corner on a whole device pixel as the other moved layers'.
    const auto physical = canvas.physicalScale();
    const auto corner = rect.getPosition().transformedBy (
        snappedPlacement (transform, f.scene, rect.getPosition(), physical));
    const auto copyToDevice = juce::AffineTransform::translation (corner * physical);

    if (paintedTiles.worthClipping (*copy))
        clipToPaintedTiles (*copy, copyToDevice);

    drawCopied (*copy, copyToDevice);
    return true;
}

const juce::Image& ZarvScenePainter::pictureFor (const Frame& f, const facekit::ArtSet& set,
                                                 const juce::String& name, float scale) const
{
    // From the warm cache when it holds the density, so that the art store decodes nothing that
    // the cache has.
    const auto warmed =
        facekit::ArtSet::densityForScale (scale) == f.warmedDensity ? warmCache.find (name) : warmCache.end();
    return warmed != warmCache.end() && warmed->second.isValid() ? warmed->second : set.imageFor (scale);
}

bool ZarvScenePainter::isOpaque (const Frame& f, const juce::String& name) const
{
    const auto* set = art.find (name);

    if (set == nullptr)
        return false;

    const auto& picture = pictureFor (f, *set, name, art.scaleFor (f.g));
    return picture.isValid() && ! picture.hasAlphaChannel();
}

bool ZarvScenePainter::roomIsOpaque (const Frame& f, int level) const
{
    return isOpaque (f, zarvlevels::roomName (level));
}

std::optional<juce::Rectangle<int>> ZarvScenePainter::roomOnDevice (const Frame& f) const
{
    // On whole device pixels, so that no edge of it is antialiased over what is under it.
    const auto device =
        layout.room.transformedBy (f.scene) * f.g.getInternalContext().getPhysicalPixelScaleFactor();
    auto whole = [] (float v) { return std::abs (v - std::round (v)) < 0.001f; };

    if (device.isEmpty() || ! whole (device.getX()) || ! whole (device.getY()) ||
        ! whole (device.getRight()) || ! whole (device.getBottom()))
        return {};

    return onDevice (device, 1.0f);
}

int ZarvScenePainter::firstRoomLevel() const noexcept
{
    return levels.dissolving() ? levels.getPreviousLevel() : levels.getLevel();
}

bool ZarvScenePainter::roomCoversPanel (const Frame& f) const
{
    // The room drawn first, whole: the one dissolved from, or the level's own unless that is the
    // panel.
    const auto first = firstRoomLevel();

    return ! (first == zarvlevels::panelLevel && ! levels.dissolving()) && roomIsOpaque (f, first) &&
           roomOnDevice (f).has_value();
}

juce::Rectangle<int> ZarvScenePainter::firstLayerCover (const Frame& f) const
{
    const auto first = roomCoversPanel (f) ? zarvlevels::roomName (firstRoomLevel()) : juce::String ("panel");
    const auto room = roomOnDevice (f);
    const auto layer = placeLayer (f, first, layout.room, {});

    if (! room || ! isOpaque (f, first) || layer.picture == nullptr)
        return {};

    // Copied pixel for pixel: a resampled picture's edges are antialiased, and may leave a
    // pixel partly uncovered.
    const auto copied =
        layer.copied ? LayerResampler::copiedAt (layer.pictureToContext.scaled (layer.physical)).has_value()
                     : scaledCopy (f, first, layout.room, *layer.picture) != nullptr;
    return copied ? *room : juce::Rectangle<int>();
}

void ZarvScenePainter::drawPanelLayer (const Frame& f) const
{
    // An opaque room over all of it would hide it.
    if (roomCoversPanel (f))
        return;

    const SceneCanvas::ScopedState saved (canvas);
    excludeCrushedRows (f);
    drawLayer (f, "panel", layout.room, {}, 1.0f);
}

void ZarvScenePainter::clipToPaintedTiles (const juce::Image& picture,
                                           const juce::AffineTransform& pictureToDevice) const
{
    clipArea.clear();

    for (auto& tile : paintedTiles.of (picture))
        clipArea.add (tile.toFloat().transformedBy (pictureToDevice).getSmallestIntegerContainer());

    canvas.reduceClip (clipArea);
}

void ZarvScenePainter::drawMaskedLayer (const Frame& f, const juce::String& name, Rect rect, Rect reference,
                                        const juce::Image& mask, const juce::AffineTransform& transform) const
{
    if (! mask.isValid())
        return;

    const SceneCanvas::ScopedState saved (canvas);
    // The mask is stretched over its reference rectangle and moves with the layer.
    const auto m = juce::AffineTransform::scale (reference.getWidth() / (float) mask.getWidth(),
                                                 reference.getHeight() / (float) mask.getHeight())
                       .translated (reference.getX(), reference.getY())
                       .followedBy (transform)
                       .followedBy (f.scene)
                       .scaled (canvas.physicalScale());
    canvas.reduceClip (mask, m);
    drawLayer (f, name, rect, transform, 1.0f);
}
