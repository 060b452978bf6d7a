/*
 * Resamples a turned or stretched picture into a scratch image with fixed-point bilinear weights,
 * then hands the result to the canvas to copy. The draw call turns away what it leaves to its
 * caller, works out the device area and the parts of it to fill, and passes them on with the
 * inverse transform. A device row's two ends then become source positions in 256ths of a pixel,
 * stepped in whole numbers, and the neighbouring source pixels are weighed at each one. A stretch
 * shares its column positions and blended rows through buffers kept between calls; other
 * transforms sample pixel by pixel.
 */
#include "LayerResampler.h"

#include "Multiversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Byte = std::uint8_t;
// A pixel's four channels, widened for the weighted sums.
using Channels = std::uint32_t __attribute__ ((vector_size (16)));
using PixelBytes = Byte __attribute__ ((vector_size (4)));
using PixelWords = std::uint16_t __attribute__ ((vector_size (8)));

ZARV_INLINE_WORK inline Channels widened (const Byte* p)
{
    return Channels { p[0], p[1], p[2], p[3] };
}

ZARV_INLINE_WORK inline Channels widened (const std::uint16_t* p)
{
    PixelWords w;
    std::memcpy (&w, p, sizeof (w));
    return __builtin_convertvector(w, Channels);
}

using PairWeights = std::uint16_t __attribute__ ((vector_size (16)));
using PairBytes = Byte __attribute__ ((vector_size (8)));

/** Two neighbouring pixels blended by their weights, each product within 16 bits. */
ZARV_INLINE_WORK inline Channels pairBlend (const Byte* p, PairWeights weights)
{
    // Reads eight bytes, so the pixel to the right of p must exist; memcpy allows p any alignment.
    PairBytes b;
    std::memcpy (&b, p, sizeof (b));
    const auto products = __builtin_convertvector(b, PairWeights) * weights;
    const auto left = __builtin_shufflevector (products, products, 0, 1, 2, 3);
    const auto right = __builtin_shufflevector (products, products, 4, 5, 6, 7);
    return __builtin_convertvector(left, Channels) + __builtin_convertvector(right, Channels);
}

// Narrows without clamping, so callers must already have shifted their sums back into 0 to 255.
ZARV_INLINE_WORK inline void store (Channels c, Byte* out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = (Byte) c[k];
}

/** The renderer's stepping along a span: from n1 to n2 in whole steps, the remainder spread
    evenly, so that each pixel gets the very source position it would there. */
struct SpanSteps
{
    int n = 0, step = 0, modulo = 0, remainder = 0, count = 1;

    // Steps must not be 0, as it divides. From 0 to 10 in 4 steps with no offset gives step 2 and
    // remainder 2, and next then returns 0, 2, 5, 7; the end itself is not returned.
    SpanSteps (int n1, int n2, int steps, int offset)
        : n (n1 + offset), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), remainder (modulo),
          count (steps)
    {
        // Division truncates towards zero, so a remainder of zero or less borrows one from the
        // step to become positive. From 0 to -10 in 4 steps, step -2 and remainder -2 become -3
        // and 2, giving 0, -3, -5, -8.
        if (modulo <= 0)
        {
            modulo += count;
            remainder += count;
            --step;
        }

        // From here on modulo lies above -count and at most at 0 between calls, so a single carry
        // in next is enough.
        modulo -= count;
    }

    ZARV_INLINE_WORK int next() noexcept
    {
        const auto now = n;
        modulo += remainder;
        n += step;

        if (modulo > 0)
        {
            modulo -= count;
            ++n;
        }

        return now;
    }
};

/** The source picture as the renderer's bilinear sampler reads it: positions in 256ths of a pixel,
    offset by half a pixel, each pixel's four neighbours weighted by the position's fractions, and
    clamped to the edge rows and columns outside. */
struct Source
{
    // Held by reference: the bitmap access must outlive this object.
    const juce::Image::BitmapData& pixels;
    int maxX, maxY;

    explicit Source (const juce::Image::BitmapData& data)
        : pixels (data), maxX (data.width - 1), maxY (data.height - 1)
    {
    }

    ZARV_INLINE_WORK const Byte* at (int x, int y) const noexcept { return pixels.getPixelPointer (x, y); }

    // The upper bound is exclusive because the neighbour at v + 1 is read too. In a picture one
    // pixel wide or high, max is 0 and nothing counts as inside.
    ZARV_INLINE_WORK static bool inside (int v, int max) noexcept { return v >= 0 && v < max; }

    ZARV_INLINE_WORK void sample (int hiResX, int hiResY, Byte* out) const noexcept
    {
        // The shift rounds down for negative positions as well, and the mask gives the matching
        // fraction: -64 becomes pixel -1 with fraction 192.
        const auto x = hiResX >> 8, y = hiResY >> 8;
        const auto fx = (std::uint32_t) (hiResX & 255), fy = (std::uint32_t) (hiResY & 255);

        if (inside (x, maxX) && inside (y, maxY))
        {
            // The four weights' products summed as two rows of two: the same sum, in fewer steps.
            const auto* p = at (x, y);
            const auto weights = PairWeights { (std::uint16_t) (256 - fx), (std::uint16_t) (256 - fx),
                                               (std::uint16_t) (256 - fx), (std::uint16_t) (256 - fx),
                                               (std::uint16_t) fx,         (std::uint16_t) fx,
                                               (std::uint16_t) fx,         (std::uint16_t) fx };
            const auto top = pairBlend (p, weights), bottom = pairBlend (p + pixels.lineStride, weights);
            // Each pass of weights adds up to 256, so the sum is scaled by 65536; adding half of
            // that before the shift rounds to nearest, and the result cannot exceed 255.
            store (((256 - fy) * top + fy * bottom + 256 * 128) >> 16, out);
        }
        else if (inside (x, maxX))
        {
            // Above or below the picture only the horizontal weights apply, on the nearest edge
            // row. One pass of weights means a scale of 256, hence the smaller rounding term and
            // shift.
            const auto* p = at (x, y < 0 ? 0 : maxY);
            store (((256 - fx) * widened (p) + fx * widened (p + 4) + 128) >> 8, out);
        }
        else if (inside (y, maxY))
        {
            const auto* p = at (x < 0 ? 0 : maxX, y);
            store (((256 - fy) * widened (p) + fy * widened (p + pixels.lineStride) + 128) >> 8, out);
        }
        else
        {
            // Beyond both ranges no blending is left to do: the nearest corner pixel is taken as
            // it is.
            const auto* p = at (juce::jlimit (0, maxX, x), juce::jlimit (0, maxY, y));
            std::copy (p, p + 4, out);
        }
    }
};

bool isStretch (const juce::AffineTransform& t)
{
    // Compared exactly, since the two-pass route drops these terms altogether; the slightest turn
    // has to go pixel by pixel.
    return t.mat01 == 0.0f && t.mat10 == 0.0f;
}

} // namespace

bool LayerResampler::unscaledOnDevice (const juce::AffineTransform& pictureToDevice)
{
    constexpr auto tolerance = 0.002f;
    const auto& t = pictureToDevice;
    return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance &&
           std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance;
}

void LayerResampler::useScale (float deviceScale)
{
    if (deviceScale == scale)
        return;

    scale = deviceScale;
    // The scratch picture grows in draw and does not shrink there, so a change of scale is where a
    // size that is no longer needed is dropped.
    scratch = {};
    blendedRow = {};
    columnHiRes = {};
}

std::optional<juce::Point<int>> LayerResampler::copiedAt (const juce::AffineTransform& pictureToDevice)
{
    // Unless that lands too far from a whole pixel: it rounds the position in 256ths.
    const auto x = (int) (pictureToDevice.getTranslationX() * 256.0f);
    const auto y = (int) (pictureToDevice.getTranslationY() * 256.0f);

    // The mask 224 covers the top three bits of the fraction, so both positions must lie less than
    // 32/256 past a whole pixel. A translation of 10.1 becomes 2585, fraction 25, and is copied at
    // 10; 10.2 becomes 2611, fraction 51, and is not.
    if (! unscaledOnDevice (pictureToDevice) || ((x | y) & 224) != 0)
        return {};

    return juce::Point<int> ((x + 128) >> 8, (y + 128) >> 8);
}

bool LayerResampler::draw (SceneCanvas& canvas, const juce::Image& picture,
                           const juce::AffineTransform& pictureToDevice, bool edgesClear,
                           const juce::RectangleList<int>* painted)
{
    // The sampler reads four bytes per pixel, hence ARGB only, and a singular transform has no
    // inverse to map device pixels back with. A picture that lands on whole pixels unscaled is
    // left to the caller.
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB || pictureToDevice.isSingularity() ||
        copiedAt (pictureToDevice))
        return false;

    const auto area = canvas.clipBounds().getIntersection (picture.getBounds()
                                                               .toFloat()
                                                               .transformedBy (pictureToDevice)
                                                               .getSmallestIntegerContainer()
                                                               .expanded (1));

    // Nothing visible still counts as drawn, so the caller does not try again.
    if (area.isEmpty())
        return true;

    // Each side grows separately to the largest seen. The new picture is not cleared, and a reused
    // one still holds earlier pixels, so only what resample writes is meaningful.
    if (scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image (juce::Image::ARGB, juce::jmax (scratch.getWidth(), area.getWidth()),
                               juce::jmax (scratch.getHeight(), area.getHeight()), false,
                               juce::SoftwareImageType());

    {
        // The enclosing braces end both pixel accesses before the canvas reads the scratch
        // picture.
        const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (scratch, 0, 0, area.getWidth(), area.getHeight(),
                                           juce::Image::BitmapData::writeOnly);
        // Only the pixels that the clip to the painted parts can show.
        deviceParts.clear();

        if (painted == nullptr)
            deviceParts.add (area);
        else
            for (auto& part : *painted)
                deviceParts.add (part.getIntersection (area));

        resample (source, out, area, deviceParts, pictureToDevice.inverted());
    }

    if (edgesClear)
    {
        canvas.copy (scratch, area.withZeroOrigin(), area.getPosition());
        return true;
    }

    // Without clear edges the copy is confined to the picture's own rectangle, carried to the
    // device by the same transform.
    outline.clear();
    outline.addRectangle (picture.getBounds().toFloat());
    canvas.copyInside (scratch, area.withZeroOrigin(), area.getPosition(), outline, pictureToDevice);
    return true;
}

void LayerResampler::resample (const juce::Image::BitmapData& sourcePixels,
                               const juce::Image::BitmapData& out, juce::Rectangle<int> area,
                               const juce::RectangleList<int>& parts,
                               const juce::AffineTransform& deviceToPicture)
{
    const Source source (sourcePixels);
    // Half a pixel in 256ths, taking positions from pixel centres to pixel origins. With no
    // scaling, device pixel 10 has its centre at 10.5, or 2688; less 128 that is 2560, exactly
    // source pixel 10 with fraction 0.
    constexpr auto offset = -128;

    // The renderer's positions along a span of a row: its ends mapped to the picture, centres of
    // pixels, in 256ths. Outside the picture it reads the edge pixels, which are empty or clipped
    // away with the turned rectangle.
    auto spanEnds = [&] (int x, int y, int width)
    {
        auto x1 = (float) x + 0.5f, y1 = (float) y + 0.5f;
        auto x2 = x1 + (float) width, y2 = y1;
        deviceToPicture.transformPoints (x1, y1, x2, y2);
        // The order is x start, x end, y start, y end; the stretch below picks out element 2 as a
        // row's source position.
        return std::array<int, 4> { (int) (x1 * 256.0f), (int) (x2 * 256.0f), (int) (y1 * 256.0f),
                                    (int) (y2 * 256.0f) };
    };

    if (! isStretch (deviceToPicture))
    {
        multiversion::run (
            [&]() ZARV_INLINE_WORK
            {
                for (auto& part : parts)
                    for (int y = part.getY(); y < part.getBottom(); ++y)
                    {
                        const auto width = part.getWidth();
                        const auto ends = spanEnds (part.getX(), y, width);
                        // Along a turned row both source coordinates move, so each has its own
                        // stepper, started afresh for every row of every part and advanced once
                        // per pixel.
                        SpanSteps xs (ends[0], ends[1], width, offset), ys (ends[2], ends[3], width, offset);
                        auto* line = out.getPixelPointer (part.getX() - area.getX(), y - area.getY());

                        for (int i = 0; i < width; ++i)
                        {
                            const auto hx = xs.next();
                            source.sample (hx, ys.next(), line + 4 * i);
                        }
                    }
            });

        return;
    }

    // A stretch maps every row to the same columns and every pixel of a row to the same row: the
    // two source rows are blended once per row, then each pixel blends two neighbours of that.
    const auto ends = spanEnds (area.getX(), area.getY(), area.getWidth());
    columnHiRes.resize ((size_t) area.getWidth());
    SpanSteps xs (ends[0], ends[1], area.getWidth(), offset);

    for (auto& hx : columnHiRes)
        hx = xs.next();

    // Indexed by source column, four channels each, so the blended pixel x starts at 4 * x.
    blendedRow.resize (4 * (size_t) (source.maxX + 1));

    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            for (auto& part : parts)
            {
                const auto* columns = columnHiRes.data() + (part.getX() - area.getX());
                const auto width = part.getWidth();
                // Starting the range reversed leaves lowest above highest when no column falls
                // inside, which sends the part's rows to the plain sampler below. The range then
                // limits the blending to source columns this part reads, including each one's
                // right neighbour.
                auto lowest = source.maxX, highest = 0;

                for (int i = 0; i < width; ++i)
                    if (Source::inside (columns[i] >> 8, source.maxX))
                    {
                        lowest = juce::jmin (lowest, columns[i] >> 8);
                        highest = juce::jmax (highest, (columns[i] >> 8) + 1);
                    }

                for (int row = part.getY(); row < part.getBottom(); ++row)
                {
                    // Without a turn, x does not affect the source row, so the area's own left
                    // edge and width serve for every part.
                    const auto hy = spanEnds (area.getX(), row, area.getWidth())[2] + offset;
                    const auto y = hy >> 8;
                    auto* line = out.getPixelPointer (part.getX() - area.getX(), row - area.getY());

                    if (! Source::inside (y, source.maxY) || lowest > highest)
                    {
                        for (int i = 0; i < width; ++i)
                            source.sample (columns[i], hy, line + 4 * i);

                        continue;
                    }

                    const auto fy = (std::uint32_t) (hy & 255);
                    const auto* above = source.at (0, y);
                    const auto* below = above + sourcePixels.lineStride;

                    // The sums stay unrounded, at most 255 * 256 = 65280, so that rounding happens
                    // once, as in Source::sample. With 100 above, 200 below and fy 64, the entry
                    // is 192 * 100 + 64 * 200 = 32000, which is 125 in 256ths.
                    for (int c = 4 * lowest; c < 4 * (highest + 1); ++c)
                        blendedRow[(size_t) c] = (std::uint16_t) ((256 - fy) * above[c] + fy * below[c]);

                    for (int i = 0; i < width; ++i)
                    {
                        const auto hx = columns[i];
                        const auto x = hx >> 8;

                        // Columns left or right of the picture have no pair in the blended row;
                        // the sampler clamps them to the edge.
                        if (! Source::inside (x, source.maxX))
                        {
                            source.sample (hx, hy, line + 4 * i);
                            continue;
                        }

                        const auto fx = (std::uint32_t) (hx & 255);
                        const auto* pair = blendedRow.data() + 4 * x;
                        store (((256 - fx) * widened (pair) + fx * widened (pair + 4) + 256 * 128) >> 16,
                               line + 4 * i);
                    }
                }
            }
        });
}
