#include "SceneCanvas.h"

#include "Multiversion.h"

#include <cmath>
#include <cstring>

namespace
{
using Byte = std::uint8_t;
constexpr int chunk = 8;
using ChunkBytes = Byte __attribute__ ((vector_size (4 * chunk)));
using ChunkWords = std::uint16_t __attribute__ ((vector_size (8 * chunk)));

// The renderer's blend of a premultiplied pixel over another, each channel on its own: the
// source scaled by the extra alpha (256 for none), then the destination by what the scaled
// source's alpha leaves, and the sum held at 255.
ZARV_INLINE_WORK inline void blendPixel (Byte* d, const Byte* s, std::uint32_t extraAlpha)
{
    std::uint32_t scaled[4];

    for (int c = 0; c < 4; ++c)
        scaled[c] = (extraAlpha * s[c]) >> 8;

    for (int c = 0; c < 4; ++c)
        d[c] = (Byte) juce::jmin (255u, scaled[c] + ((d[c] * (256 - scaled[3])) >> 8));
}

/** Eight pixels blended as blendPixel blends one, each channel's source scaled by its lane of
    `scale` (256 for none). */
ZARV_INLINE_WORK inline void blendEight (Byte* d, const Byte* s, const ChunkWords& scale)
{
    ChunkBytes db, sb;
    std::memcpy (&db, d, sizeof (db));
    std::memcpy (&sb, s, sizeof (sb));
    const auto source = (__builtin_convertvector(sb, ChunkWords) * scale) >> 8;
    const auto alpha =
        __builtin_shufflevector (source, source, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 19,
                                 19, 19, 19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31);
    const auto sum = source + ((__builtin_convertvector(db, ChunkWords) * (256 - alpha)) >> 8);
    const auto out = __builtin_convertvector(sum > 255 ? 255 : sum, ChunkBytes);
    std::memcpy (d, &out, sizeof (out));
}

/** Premultiplied pixels blended over the canvas's, all by one extra alpha (256 for none). */
ZARV_INLINE_WORK inline void blendPixels (Byte* d, const Byte* s, int width, std::uint32_t extraAlpha)
{
    const ChunkWords scale = (std::uint16_t) extraAlpha - ChunkWords {};
    int i = 0;

    for (; i + chunk <= width; i += chunk)
        blendEight (d + 4 * i, s + 4 * i, scale);

    for (; i < width; ++i)
        blendPixel (d + 4 * i, s + 4 * i, extraAlpha);
}

/** Four-byte pixels made from an opaque picture's three-byte ones. */
ZARV_INLINE_WORK inline void widenOpaque (Byte* d, const Byte* s, int width)
{
    using Quad = Byte __attribute__ ((vector_size (16)));
    int i = 0;

    // Four pixels from twelve bytes, read sixteen at a time while that stays in the row.
    for (; i + 6 <= width; i += 4)
    {
        Quad v;
        std::memcpy (&v, s + 3 * i, sizeof (v));
        auto out = __builtin_shufflevector (v, v, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
        out |= Quad { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
        std::memcpy (d + 4 * i, &out, sizeof (out));
    }

    for (; i < width; ++i)
    {
        for (int c = 0; c < 3; ++c)
            d[4 * i + c] = s[3 * i + c];

        d[4 * i + 3] = 255;
    }
}

/** A run of a row of a copied picture blended over the canvas as the renderer blends it through
    a clip of whole pixels: the run's first pixel by the opacity's extra alpha, the rest by that
    times the run's full level of 255, in 256ths, which is one less, and where that comes to 254
    or more as without it. `opaqueRow` holds an opaque picture's three-byte pixels, widened into
    `wide` first. */
ZARV_INLINE_WORK inline void blendRun (Byte* d, const Byte* s, int width, std::uint32_t extraAlpha,
                                       bool opaqueRow, Byte* wide)
{
    if (opaqueRow)
    {
        widenOpaque (extraAlpha == 256 ? d : wide, s, width);

        if (extraAlpha == 256)
            return;

        s = wide;
    }

    if (extraAlpha == 256)
    {
        blendPixels (d, s, width, 256);
        return;
    }

    blendPixel (d, s, extraAlpha);
    const auto rest = (255 * extraAlpha) >> 8;
    blendPixels (d + 4, s + 4, width - 1, rest < 0xfe ? rest : 256);
}

/** A run of premultiplied pixels blended over the canvas's through a coverage of 255ths per
    pixel, as the renderer blends through an antialiased clip: each pixel by its level times the
    extra alpha, in 256ths; a full level as a full run of the renderer's. */
ZARV_INLINE_WORK inline void blendCoveredRun (Byte* d, const Byte* s, const Byte* coverage, int width,
                                              std::uint32_t extraAlpha)
{
    using CoverageBytes = Byte __attribute__ ((vector_size (chunk)));
    const auto fullRun = extraAlpha == 256 ? 256u : (255 * extraAlpha) >> 8;
    const auto full = (std::uint16_t) (fullRun < 0xfe ? fullRun : 256);
    int i = 0;

    for (; i + chunk <= width; i += chunk)
    {
        CoverageBytes cb;
        std::memcpy (&cb, coverage + i, sizeof (cb));
        const auto levels = __builtin_convertvector(
            __builtin_shufflevector (cb, cb, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
                                     5, 5, 6, 6, 6, 6, 7, 7, 7, 7),
            ChunkWords);
        auto scale = (levels * (std::uint16_t) extraAlpha) >> 8;
        scale = levels == 255 ? full : scale;
        scale = scale >= 0xfe ? 256 : scale;
        blendEight (d + 4 * i, s + 4 * i, scale);
    }

    for (; i < width; ++i)
    {
        const auto level = (std::uint32_t) coverage[i];
        const auto scale = level == 255 ? (std::uint32_t) full : (level * extraAlpha) >> 8;
        blendPixel (d + 4 * i, s + 4 * i, scale >= 0xfe ? 256 : scale);
    }
}

/** Calls `run (x, y, width)` for each row of each rectangle of the clip within `shown`. */
template <typename Run>
ZARV_INLINE_WORK inline void forEachClippedRun (const juce::RectangleList<int>& clip,
                                                juce::Rectangle<int> shown, Run&& run)
{
    for (auto& clipped : clip)
    {
        const auto r = clipped.getIntersection (shown);

        for (int y = r.getY(); y < r.getBottom() && r.getWidth() > 0; ++y)
            run (r.getX(), y, r.getWidth());
    }
}

/** One row of the canvas as three-byte pixels, for a canvas that is opaque all over. */
ZARV_INLINE_WORK inline void packRow (Byte* d, const Byte* s, int width)
{
    using Quad = Byte __attribute__ ((vector_size (16)));
    int i = 0;

    // Sixteen bytes written for each twelve while that stays in the row.
    for (; i + 6 <= width; i += 4)
    {
        Quad v;
        std::memcpy (&v, s + 4 * i, sizeof (v));
        const auto out = __builtin_shufflevector (v, v, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
        std::memcpy (d + 3 * i, &out, sizeof (out));
    }

    for (; i < width; ++i)
        for (int c = 0; c < 3; ++c)
            d[3 * i + c] = s[4 * i + c];
}

// The opacity as the renderer scales a copied picture by it: its colour's alpha plus one.
std::uint32_t extraAlphaFor (float opacity)
{
    return (std::uint32_t) juce::Colours::black.withAlpha (opacity).getAlpha() + 1;
}
} // namespace

void SceneCanvas::useScale (float deviceScale)
{
    if (deviceScale == scale)
        return;

    scale = deviceScale;
    own = {};
    copied = {};
    coverage = {};
}

namespace
{
/** The software renderer's current state: the picture it draws into, its transform and its clip,
    which it keeps to itself. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState&
    of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&SoftwareRendererState::stack));
    }
};
} // namespace

bool SceneCanvas::beginInContextPicture (juce::Graphics& g)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (software == nullptr)
        return false;

    auto& rendered = SoftwareRendererState::of (*software);
    const auto t = rendered.transform.getTransform();
    const auto* clip =
        dynamic_cast<const juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType*> (
            rendered.clip.get());
    auto whole = [] (float v) { return v == std::round (v); };

    if (rendered.image.getFormat() != juce::Image::ARGB || clip == nullptr || t.mat01 != 0.0f ||
        t.mat10 != 0.0f || t.mat00 != physical || t.mat11 != physical || ! whole (t.mat02) ||
        ! whole (t.mat12))
        return false;

    target = rendered.image;
    origin = { (int) t.mat02, (int) t.mat12 };
    auto region = clip->clip;
    region.offsetAll (-origin);
    area = region.getBounds();
    states.push_back ({ std::move (region), 1.0f, false });
    inContextPicture = true;
    return true;
}

bool SceneCanvas::begin (juce::Graphics& g, juce::Rectangle<int> opaqueCover)
{
    context.reset();
    states.clear();
    inContextPicture = false;
    physical = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (physical > 0.0f))
        return false;

    if (beginInContextPicture (g))
    {
        if (! area.isEmpty())
            return true;

        // Nothing to draw: the window's picture is not held past its paint.
        finish (g);
        return false;
    }

    area = (g.getClipBounds().toFloat() * physical).getSmallestIntegerContainer();

    if (area.isEmpty())
        return false;

    if (own.getWidth() < area.getWidth() || own.getHeight() < area.getHeight())
        own = juce::Image (juce::Image::ARGB, juce::jmax (own.getWidth(), area.getWidth()),
                           juce::jmax (own.getHeight(), area.getHeight()), false, juce::SoftwareImageType());

    target = own;
    origin = -area.getPosition();
    states.push_back ({ juce::RectangleList<int> (area), 1.0f, false });
    opaque = opaqueCover.contains (area);

    if (! opaque)
    {
        const juce::Image::BitmapData out (own, 0, 0, area.getWidth(), area.getHeight(),
                                           juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            std::memset (out.getLinePointer (y), 0, (size_t) (4 * area.getWidth()));
    }

    return true;
}

void SceneCanvas::finish (juce::Graphics& g)
{
    context.reset();
    states.clear();
    target = {};

    if (area.isEmpty() || inContextPicture)
    {
        area = {};
        return;
    }

    const auto* shown = &own;

    // An opaque canvas is handed on as three-byte pixels, which the renderer copies without
    // blending.
    if (opaque)
    {
        if (copied.getWidth() < area.getWidth() || copied.getHeight() < area.getHeight())
            copied = juce::Image (juce::Image::RGB, juce::jmax (copied.getWidth(), area.getWidth()),
                                  juce::jmax (copied.getHeight(), area.getHeight()), false,
                                  juce::SoftwareImageType());

        const juce::Image::BitmapData in (own, 0, 0, area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (copied, 0, 0, area.getWidth(), area.getHeight(),
                                           juce::Image::BitmapData::writeOnly);
        multiversion::run (
            [&]() ZARV_INLINE_WORK
            {
                for (int y = 0; y < area.getHeight(); ++y)
                    packRow (out.getLinePointer (y), in.getLinePointer (y), area.getWidth());
            });
        shown = &copied;
    }

    // Its corner a 64th of a pixel past the whole one, where the renderer rounds a position to
    // the pixel it copies to.
    constexpr auto bias = 1.0f / 64.0f;
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (
        shown->getClippedImage (area.withZeroOrigin()),
        juce::AffineTransform::scale (1.0f / physical)
            .translated (((float) area.getX() + bias) / physical, ((float) area.getY() + bias) / physical),
        false);
    area = {};
}

void SceneCanvas::save()
{
    states.push_back (state());

    if (context != nullptr)
        context->saveState();
}

void SceneCanvas::restore()
{
    if (context != nullptr)
    {
        if (states.size() == contextDepth)
            context.reset();
        else
            context->restoreState();
    }

    states.pop_back();
}

juce::Graphics& SceneCanvas::renderer()
{
    if (context == nullptr)
    {
        context = std::make_unique<juce::Graphics> (target);
        context->addTransform (juce::AffineTransform::translation (origin.toFloat()));
        context->reduceClipRegion (state().clip);
        contextDepth = states.size();
    }

    return *context;
}

void SceneCanvas::reduceClip (juce::Rectangle<int> r)
{
    state().clip.clipTo (r);

    if (context != nullptr)
        context->reduceClipRegion (r);
}

void SceneCanvas::reduceClip (const juce::RectangleList<int>& r)
{
    state().clip.clipTo (r);

    if (context != nullptr)
        context->reduceClipRegion (r);
}

void SceneCanvas::excludeClip (juce::Rectangle<int> r)
{
    state().clip.subtract (r);

    if (context != nullptr)
        context->excludeClipRegion (r);
}

void SceneCanvas::reduceClip (const juce::Image& mask, const juce::AffineTransform& maskToDevice)
{
    renderer().reduceClipRegion (mask, maskToDevice);
    state().rendererClipped = true;
}

void SceneCanvas::setOpacity (float opacity)
{
    state().opacity = opacity;
}

void SceneCanvas::copy (const juce::Image& picture, juce::Rectangle<int> part, juce::Point<int> corner)
{
    if (state().rendererClipped)
    {
        auto& g = renderer();
        g.setOpacity (state().opacity);
        g.drawImageTransformed (picture.getClippedImage (part),
                                juce::AffineTransform::translation (corner.toFloat()), false);
        return;
    }

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    blendRows (source, part, corner - part.getPosition());
}

void SceneCanvas::copyInside (const juce::Image& picture, juce::Rectangle<int> part, juce::Point<int> corner,
                              const juce::Path& outline, const juce::AffineTransform& outlineToDevice)
{
    const auto shown = (part + (corner - part.getPosition())).getIntersection (clipBounds());

    if (shown.isEmpty() || picture.getFormat() != juce::Image::ARGB)
        return;

    if (state().rendererClipped)
    {
        const ScopedState saved (*this);
        renderer().reduceClipRegion (outline, outlineToDevice);
        copy (picture, part, corner);
        return;
    }

    // The outline's levels as the renderer's antialiased clip has them, drawn by it.
    if (coverage.getWidth() < shown.getWidth() || coverage.getHeight() < shown.getHeight())
        coverage = juce::Image (
            juce::Image::SingleChannel, juce::jmax (coverage.getWidth(), shown.getWidth()),
            juce::jmax (coverage.getHeight(), shown.getHeight()), false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData levels (coverage, 0, 0, shown.getWidth(), shown.getHeight(),
                                              juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < shown.getHeight(); ++y)
            std::memset (levels.getLinePointer (y), 0, (size_t) shown.getWidth());
    }

    {
        juce::Graphics g (coverage);
        g.reduceClipRegion (shown.withZeroOrigin());
        g.setColour (juce::Colours::white);
        g.fillPath (outline, outlineToDevice.translated ((float) -shown.getX(), (float) -shown.getY()));
    }

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData levels (coverage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const auto offset = corner - part.getPosition();
    const auto extraAlpha = extraAlphaFor (state().opacity);

    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            forEachClippedRun (state().clip, shown,
                               [&] (int x, int y, int width) ZARV_INLINE_WORK
                               {
                                   blendCoveredRun (
                                       out.getPixelPointer (x + origin.x, y + origin.y),
                                       source.getPixelPointer (x - offset.x, y - offset.y),
                                       levels.getPixelPointer (x - shown.getX(), y - shown.getY()), width,
                                       extraAlpha);
                               });
        });
}

void SceneCanvas::blendRows (const juce::Image::BitmapData& source, juce::Rectangle<int> sourceRows,
                             juce::Point<int> offset)
{
    const auto extraAlpha = extraAlphaFor (state().opacity);
    const auto shown = sourceRows + offset;
    const auto threeBytes = source.pixelFormat == juce::Image::RGB;

    if (source.pixelFormat != juce::Image::ARGB && ! threeBytes)
        return;

    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);

    if (threeBytes && extraAlpha != 256)
        wideRow.resize (4 * (size_t) source.width);

    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            forEachClippedRun (state().clip, shown,
                               [&] (int x, int y, int width) ZARV_INLINE_WORK
                               {
                                   blendRun (out.getPixelPointer (x + origin.x, y + origin.y),
                                             source.getPixelPointer (x - offset.x, y - offset.y), width,
                                             extraAlpha, threeBytes, wideRow.data());
                               });
        });
}

void SceneCanvas::drawTransformed (const juce::Image& picture, const juce::AffineTransform& pictureToDevice)
{
    const ScopedState saved (*this);
    auto& g = renderer();
    g.setOpacity (state().opacity);
    g.drawImageTransformed (picture, pictureToDevice, false);
}
