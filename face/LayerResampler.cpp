#include "LayerResampler.h"

#include "Multiversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Byte = std::uint8_t;
// A pixel's four channels, widened for the weighted sums.
using Channels = std::uint32_t __attribute__ ((vector_size (16)));

ZARV_INLINE_WORK inline Channels widened (const Byte* p)
{
    return Channels { p[0], p[1], p[2], p[3] };
}

ZARV_INLINE_WORK inline Channels widened (const std::uint16_t* p)
{
    return Channels { p[0], p[1], p[2], p[3] };
}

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

    SpanSteps (int n1, int n2, int steps, int offset)
        : n (n1 + offset), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), remainder (modulo), count (steps)
    {
        if (modulo <= 0)
        {
            modulo += count;
            remainder += count;
            --step;
        }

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
    const juce::Image::BitmapData& pixels;
    int maxX, maxY;

    explicit Source (const juce::Image::BitmapData& data)
        : pixels (data), maxX (data.width - 1), maxY (data.height - 1)
    {
    }

    ZARV_INLINE_WORK const Byte* at (int x, int y) const noexcept { return pixels.getPixelPointer (x, y); }

    ZARV_INLINE_WORK static bool inside (int v, int max) noexcept { return v >= 0 && v < max; }

    ZARV_INLINE_WORK void sample (int hiResX, int hiResY, Byte* out) const noexcept
    {
        const auto x = hiResX >> 8, y = hiResY >> 8;
        const auto fx = (std::uint32_t) (hiResX & 255), fy = (std::uint32_t) (hiResY & 255);

        if (inside (x, maxX) && inside (y, maxY))
        {
            const auto* p = at (x, y);
            const auto* below = p + pixels.lineStride;
            const auto sum = (256 - fx) * (256 - fy) * widened (p) + fx * (256 - fy) * widened (p + 4) +
                             fx * fy * widened (below + 4) + (256 - fx) * fy * widened (below) + 256 * 128;
            store (sum >> 16, out);
        }
        else if (inside (x, maxX))
        {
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
            const auto* p = at (juce::jlimit (0, maxX, x), juce::jlimit (0, maxY, y));
            std::copy (p, p + 4, out);
        }
    }
};

bool isStretch (const juce::AffineTransform& t)
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f;
}

/** The pixels of a device row, from the first, whose centres map into a rectangle of the picture:
    a row is a straight line there. Empty when they are none. */
juce::Range<int> pixelsInside (juce::Point<float> first, juce::Point<float> step, juce::Rectangle<float> r,
                               int width)
{
    auto lo = 0.0f, hi = (float) (width - 1);

    auto limit = [&] (float start, float d, float from, float to)
    {
        if (d == 0.0f)
        {
            if (start < from || start > to)
                hi = -1.0f;

            return;
        }

        auto a = (from - start) / d, b = (to - start) / d;

        if (a > b)
            std::swap (a, b);

        lo = juce::jmax (lo, a);
        hi = juce::jmin (hi, b);
    };

    limit (first.x, step.x, r.getX(), r.getRight());
    limit (first.y, step.y, r.getY(), r.getBottom());

    if (! (hi >= lo))
        return {};

    return { (int) std::ceil (lo), (int) std::floor (hi) + 1 };
}
} // namespace

void LayerResampler::useScale (float deviceScale)
{
    if (deviceScale == scale)
        return;

    scale = deviceScale;
    scratch = {};
    blendedRow = {};
    columnHiRes = {};
}

bool LayerResampler::draw (juce::Graphics& g, const juce::Image& picture,
                           const juce::AffineTransform& pictureToContext, const juce::RectangleList<int>* painted,
                           bool edgesClear)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto toDevice = pictureToContext.scaled (physical);

    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB || toDevice.isSingularity() ||
        ! (physical > 0.0f))
        return false;

    // The renderer copies what is turned or stretched by less than it tolerates, rounding its
    // position, unless that lands too far from a whole pixel: then it resamples, as here.
    constexpr auto tolerance = 0.002f;

    if (std::abs (toDevice.mat01) < tolerance && std::abs (toDevice.mat10) < tolerance &&
        std::abs (toDevice.mat00 - 1.0f) < tolerance && std::abs (toDevice.mat11 - 1.0f) < tolerance &&
        ((((int) (toDevice.getTranslationX() * 256.0f)) | ((int) (toDevice.getTranslationY() * 256.0f))) & 224) == 0)
        return false;

    if (! edgesClear)
    {
        outline.clear();
        outline.addRectangle (picture.getBounds().toFloat());
        g.reduceClipRegion (outline, pictureToContext);
    }

    const auto clip = (g.getClipBounds().toFloat() * physical).getSmallestIntegerContainer();
    const auto area = clip.getIntersection (
        picture.getBounds().toFloat().transformedBy (toDevice).getSmallestIntegerContainer().expanded (1));

    if (area.isEmpty())
        return true;

    if (scratch.getWidth() < area.getWidth() || scratch.getHeight() < area.getHeight())
        scratch = juce::Image (juce::Image::ARGB, juce::jmax (scratch.getWidth(), area.getWidth()),
                               juce::jmax (scratch.getHeight(), area.getHeight()), false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (scratch, 0, 0, area.getWidth(), area.getHeight(),
                                           juce::Image::BitmapData::writeOnly);
        const auto deviceToPicture = toDevice.inverted();

        // What the painted parts do not reach is empty, as the renderer would resample it.
        for (int row = 0; row < area.getHeight(); ++row)
            std::fill_n (out.getLinePointer (row), 4 * area.getWidth(), Byte (0));

        auto reached = [&] (juce::Rectangle<int> part)
        {
            // A pixel whose position lies farther out reads only pixels outside the part.
            constexpr auto reach = 2.0f;
            resample (source, out, area, part.toFloat().expanded (reach),
                      part.toFloat().transformedBy (toDevice).getSmallestIntegerContainer().expanded (2),
                      deviceToPicture);
        };

        if (painted == nullptr)
            reached (picture.getBounds());
        else
            for (auto& part : *painted)
                reached (part);
    }

    // Copied pixel for pixel: its corner a 64th of a pixel past the whole one, where the renderer
    // rounds a position to the pixel it copies to.
    constexpr auto bias = 1.0f / 64.0f;
    g.drawImageTransformed (scratch.getClippedImage (area.withZeroOrigin()),
                            juce::AffineTransform::scale (1.0f / physical)
                                .translated (((float) area.getX() + bias) / physical,
                                             ((float) area.getY() + bias) / physical),
                            false);
    return true;
}

void LayerResampler::resample (const juce::Image::BitmapData& sourcePixels, const juce::Image::BitmapData& out,
                               juce::Rectangle<int> area, juce::Rectangle<float> part,
                               juce::Rectangle<int> partOnDevice, const juce::AffineTransform& deviceToPicture)
{
    const auto rows = partOnDevice.getVerticalRange().getIntersectionWith (area.getVerticalRange());
    const Source source (sourcePixels);
    const auto width = area.getWidth();
    constexpr auto offset = -128;

    // The renderer's positions along a span of a row: its ends mapped to the picture, centres of
    // pixels, in 256ths.
    auto spanEnds = [&] (int x, int y, int count)
    {
        auto x1 = (float) x + 0.5f, y1 = (float) y + 0.5f;
        auto x2 = x1 + (float) count, y2 = y1;
        deviceToPicture.transformPoints (x1, y1, x2, y2);
        return std::array<int, 4> { (int) (x1 * 256.0f), (int) (x2 * 256.0f), (int) (y1 * 256.0f),
                                    (int) (y2 * 256.0f) };
    };

    auto pixelsOfRow = [&] (int y)
    {
        const auto first = juce::Point<float> ((float) area.getX() + 0.5f, (float) y + 0.5f)
                               .transformedBy (deviceToPicture);
        const auto step = juce::Point<float> (deviceToPicture.mat00, deviceToPicture.mat10);
        return pixelsInside (first, step, part, width);
    };

    if (! isStretch (deviceToPicture))
    {
        multiversion::run (
            [&]() ZARV_INLINE_WORK
            {
                for (int y = rows.getStart(); y < rows.getEnd(); ++y)
                {
                    const auto span = pixelsOfRow (y);

                    if (span.isEmpty())
                        continue;

                    const auto ends = spanEnds (area.getX() + span.getStart(), y, span.getLength());
                    SpanSteps xs (ends[0], ends[1], span.getLength(), offset);
                    SpanSteps ys (ends[2], ends[3], span.getLength(), offset);
                    auto* line = out.getLinePointer (y - area.getY()) + 4 * span.getStart();

                    for (int i = 0; i < span.getLength(); ++i)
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
    const auto ends = spanEnds (area.getX(), rows.getStart(), width);
    columnHiRes.resize ((size_t) width);
    SpanSteps xs (ends[0], ends[1], width, offset);

    for (auto& hx : columnHiRes)
        hx = xs.next();

    blendedRow.resize (4 * (size_t) (source.maxX + 1));

    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            for (int y = rows.getStart(); y < rows.getEnd(); ++y)
            {
                const auto span = pixelsOfRow (y);

                if (span.isEmpty())
                    continue;

                const auto hy = spanEnds (area.getX(), y, width)[2] + offset;
                const auto sourceRow = hy >> 8;
                auto* line = out.getLinePointer (y - area.getY());
                const auto firstColumn = columnHiRes[(size_t) span.getStart()] >> 8;
                const auto lastColumn = columnHiRes[(size_t) span.getEnd() - 1] >> 8;
                const auto lowest = juce::jlimit (0, source.maxX, juce::jmin (firstColumn, lastColumn));
                const auto highest = juce::jlimit (0, source.maxX, juce::jmax (firstColumn, lastColumn) + 1);

                if (! Source::inside (sourceRow, source.maxY))
                {
                    for (int i = span.getStart(); i < span.getEnd(); ++i)
                        source.sample (columnHiRes[(size_t) i], hy, line + 4 * i);

                    continue;
                }

                const auto fy = (std::uint32_t) (hy & 255);
                const auto* above = source.at (0, sourceRow);
                const auto* below = above + sourcePixels.lineStride;

                for (int c = 4 * lowest; c < 4 * (highest + 1); ++c)
                    blendedRow[(size_t) c] = (std::uint16_t) ((256 - fy) * above[c] + fy * below[c]);

                for (int i = span.getStart(); i < span.getEnd(); ++i)
                {
                    const auto hx = columnHiRes[(size_t) i];
                    const auto x = hx >> 8;

                    if (! Source::inside (x, source.maxX))
                    {
                        source.sample (hx, hy, line + 4 * i);
                        continue;
                    }

                    const auto fx = (std::uint32_t) (hx & 255);
                    const auto* pair = blendedRow.data() + 4 * x;
                    store (((256 - fx) * widened (pair) + fx * widened (pair + 4) + 256 * 128) >> 16, line + 4 * i);
                }
            }
        });
}
