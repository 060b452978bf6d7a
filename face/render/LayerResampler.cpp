#include "LayerResampler.h"

#include "Multiversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The wide vectors below are passed only between functions that are always inlined, so no call
// ever uses the ABI that the compiler warns about (it warns at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using Byte = std::uint8_t;
// A pixel's four channels, widened for the weighted sums.
using Channels = std::uint32_t __attribute__ ((vector_size (16)));

// Eight rows of a part stepped side by side, one in each lane.
constexpr int rowLanes = 8;
using RowInts = int __attribute__ ((vector_size (32)));

// A group of four pixels sampled at once: their positions, also unsigned; a 64-bit lane each (two
// neighbours' bytes, or a weight in each 16-bit word), and two each; those as bytes and 16-bit
// words; and the pixels' channels in 16 bits and as bytes.
constexpr int group = 4;
using GroupInts = int __attribute__ ((vector_size (16)));
using GroupUnsigned = unsigned __attribute__ ((vector_size (16)));
using GroupLanes = std::uint64_t __attribute__ ((vector_size (32)));
using GroupPairs = std::uint64_t __attribute__ ((vector_size (64)));
using GroupBytes = Byte __attribute__ ((vector_size (32)));
using GroupWords = std::uint16_t __attribute__ ((vector_size (64)));
using GroupChannels = std::uint16_t __attribute__ ((vector_size (32)));
using GroupPixels = Byte __attribute__ ((vector_size (16)));

// One pixel's two neighbours in a stretch's blended row.
using PixelPair = std::uint64_t __attribute__ ((vector_size (16)));

// A run of channels of two source rows blended at once.
constexpr int channelRun = 16;
using RunBytes = Byte __attribute__ ((vector_size (channelRun)));
using RunWords = std::uint16_t __attribute__ ((vector_size (2 * channelRun)));

ZARV_INLINE_WORK inline Channels widened (const Byte* p)
{
    return Channels { p[0], p[1], p[2], p[3] };
}

using PairWeights = std::uint16_t __attribute__ ((vector_size (16)));
using PairBytes = Byte __attribute__ ((vector_size (8)));

/** Two neighbouring pixels blended by their weights, each product within 16 bits. */
ZARV_INLINE_WORK inline Channels pairBlend (const Byte* p, PairWeights weights)
{
    PairBytes b;
    std::memcpy (&b, p, sizeof (b));
    const auto products = __builtin_convertvector(b, PairWeights) * weights;
    const auto left = __builtin_shufflevector (products, products, 0, 1, 2, 3);
    const auto right = __builtin_shufflevector (products, products, 4, 5, 6, 7);
    return __builtin_convertvector(left, Channels) + __builtin_convertvector(right, Channels);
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
        : n (n1 + offset), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), remainder (modulo),
          count (steps)
    {
        if (modulo <= 0)
        {
            modulo += count;
            remainder += count;
            --step;
        }

        modulo -= count;
    }
};

/** The steps of up to eight spans of one width at once, one in each lane: each position of a span
    follows from the one before, but the spans are independent. */
struct RowSteps
{
    RowInts n {}, step {}, modulo {}, remainder {};
    int count = 1;

    ZARV_INLINE_WORK void set (int lane, const SpanSteps& span) noexcept
    {
        n[lane] = span.n;
        step[lane] = span.step;
        modulo[lane] = span.modulo;
        remainder[lane] = span.remainder;
        count = span.count;
    }

    ZARV_INLINE_WORK RowInts next() noexcept
    {
        const auto now = n;
        modulo += remainder;
        n += step;
        // All bits set, minus one, in the lanes where the remainder carries.
        const auto carries = modulo > 0;
        modulo -= carries & count;
        n -= carries;
        return now;
    }
};

/** (wa * a + wb * b + 2^15) >> 16 for 16-bit values and weights of 256 together, in 16-bit
    lanes: the values split into high and low bytes, whose weighted sums fit, and the low sum's
    carry rounded into the high one's, as the whole sum would round. */
ZARV_INLINE_WORK inline GroupChannels blendedWords (GroupChannels a, GroupChannels b, GroupChannels wa,
                                                    GroupChannels wb) noexcept
{
    const auto high = wa * (a >> 8) + wb * (b >> 8);
    const auto low = wa * (a & 255) + wb * (b & 255);
    return (high + (low >> 8) + 128) >> 8;
}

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
            // The four weights' products summed as two rows of two: the same sum, in fewer steps.
            const auto* p = at (x, y);
            const auto weights = PairWeights { (std::uint16_t) (256 - fx), (std::uint16_t) (256 - fx),
                                               (std::uint16_t) (256 - fx), (std::uint16_t) (256 - fx),
                                               (std::uint16_t) fx,         (std::uint16_t) fx,
                                               (std::uint16_t) fx,         (std::uint16_t) fx };
            const auto top = pairBlend (p, weights), bottom = pairBlend (p + pixels.lineStride, weights);
            store (((256 - fy) * top + fy * bottom + 256 * 128) >> 16, out);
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

    /** Samples the positions, a multiple of four, each into its pixel at an offset from `out`:
        four at once without branches, those outside clamped as the renderer reads there. A
        picture of one row or column has no two neighbours to blend: its pixels go one by one. */
    ZARV_INLINE_WORK void sampleAll (const int* hiResX, const int* hiResY, Byte* out, const int* to,
                                     int count) const noexcept
    {
        if (maxX < 1 || maxY < 1)
        {
            for (int i = 0; i < count; ++i)
                sample (hiResX[i], hiResY[i], out + to[i]);

            return;
        }

        for (int i = 0; i < count; i += group)
        {
            GroupInts x, y, where;
            std::memcpy (&x, hiResX + i, sizeof (x));
            std::memcpy (&y, hiResY + i, sizeof (y));
            std::memcpy (&where, to + i, sizeof (where));
            sampleGroup (clamped (x, maxX), clamped (y, maxY), out, where);
        }
    }

    /** A group's whole positions along one axis and their fractions. */
    struct Axis
    {
        GroupInts whole, fraction;
    };

    /** The positions outside moved to where the blend of four neighbours reads what `sample` reads
        there: before the first pixel the first alone, by the fraction 0; from the last on the last
        alone, as the right or lower neighbour of the one before it, by 256. */
    ZARV_INLINE_WORK static Axis clamped (GroupInts hiRes, int max) noexcept
    {
        const auto whole = hiRes >> 8;
        const auto before = whole < 0, after = whole >= max, outside = before | after;
        return { (whole & ~outside) | ((max - 1) & after), ((hiRes & 255) & ~outside) | (256 & after) };
    }

    /** Four pixels sampled as `sample` does, their neighbours all inside: each pixel's two pairs of
        neighbours read as two words of 64 bits. */
    ZARV_INLINE_WORK void sampleGroup (Axis x, Axis y, Byte* out, GroupInts to) const noexcept
    {
        const auto stride = pixels.lineStride;
        const auto offsets = y.whole * stride + 4 * x.whole;
        GroupLanes tops {}, bottoms {};

        for (int j = 0; j < group; ++j)
        {
            // Through words of their own: not every compiler takes a vector element's address.
            const auto* p = pixels.data + offsets[j];
            std::uint64_t top, bottom;
            std::memcpy (&top, p, sizeof (top));
            std::memcpy (&bottom, p + stride, sizeof (bottom));
            tops[j] = top;
            bottoms[j] = bottom;
        }

        const auto fx = lanes (x.fraction), fy = lanes (y.fraction);
        // Each pixel's left neighbour's channels by 256 - fx, its right one's by fx, 16 bits each.
        const auto weightsX = (GroupWords) __builtin_shufflevector (inFourWords (256 - fx), inFourWords (fx),
                                                                    0, 4, 1, 5, 2, 6, 3, 7);
        const auto top = pairSums (__builtin_convertvector((GroupBytes) tops, GroupWords) * weightsX);
        const auto bottom = pairSums (__builtin_convertvector((GroupBytes) bottoms, GroupWords) * weightsX);
        const auto result = blendedWords (top, bottom, (GroupChannels) inFourWords (256 - fy),
                                          (GroupChannels) inFourWords (fy));
        const auto pixelWords = (GroupUnsigned) __builtin_convertvector(result, GroupPixels);

        for (int j = 0; j < group; ++j)
        {
            const unsigned pixel = pixelWords[j];
            std::memcpy (out + to[j], &pixel, sizeof (pixel));
        }
    }

    ZARV_INLINE_WORK static GroupLanes lanes (GroupInts v) noexcept
    {
        return __builtin_convertvector(v, GroupLanes);
    }

    /** A weight of at most 256 in each of a lane's four 16-bit words. */
    ZARV_INLINE_WORK static GroupLanes inFourWords (GroupLanes w) noexcept
    {
        w |= w << 16;
        return w | w << 32;
    }

    /** Each pixel's two weighted neighbours summed, channel by channel. */
    ZARV_INLINE_WORK static GroupChannels pairSums (GroupWords products) noexcept
    {
        const auto lanes = (GroupPairs) products;
        return (GroupChannels) __builtin_shufflevector (lanes, lanes, 0, 2, 4, 6) +
               (GroupChannels) __builtin_shufflevector (lanes, lanes, 1, 3, 5, 7);
    }
};

/** The channels from `from` to `to` of two rows blended by a row's fraction, each within 16 bits:
    sixteen at a time, the last sixteen ending with the last channel, over some already blended. */
ZARV_INLINE_WORK inline void blendRows (const Byte* above, const Byte* below, std::uint32_t fy,
                                        std::uint16_t* blended, int from, int to) noexcept
{
    if (to - from < channelRun)
    {
        for (int c = from; c < to; ++c)
            blended[c] = (std::uint16_t) ((256 - fy) * above[c] + fy * below[c]);

        return;
    }

    for (int c = from;; c += channelRun)
    {
        const auto start = juce::jmin (c, to - channelRun);
        RunBytes a, b;
        std::memcpy (&a, above + start, sizeof (a));
        std::memcpy (&b, below + start, sizeof (b));
        const auto sum = (std::uint16_t) (256 - fy) * __builtin_convertvector(a, RunWords) +
                         (std::uint16_t) fy * __builtin_convertvector(b, RunWords);
        std::memcpy (blended + start, &sum, sizeof (sum));

        if (start == to - channelRun)
            return;
    }
}

/** Four pixels of a stretched row from its source rows blended: each the blend of two neighbours'
    channels there, by the column's fraction. */
ZARV_INLINE_WORK inline void blendColumns (const std::uint16_t* blended, const int* hiResX,
                                           Byte* out) noexcept
{
    // Each pixel's two neighbours as one load, joined by value: vectors pieced together in memory
    // would wait for the pieces' stores.
    std::array<PixelPair, group> pairs;

    for (int j = 0; j < group; ++j)
        std::memcpy (&pairs[(size_t) j], blended + 4 * (hiResX[j] >> 8), sizeof (PixelPair));

    const auto firstTwo = __builtin_shufflevector (pairs[0], pairs[1], 0, 1, 2, 3);
    const auto lastTwo = __builtin_shufflevector (pairs[2], pairs[3], 0, 1, 2, 3);
    GroupInts columns;
    std::memcpy (&columns, hiResX, sizeof (columns));
    const auto fx = Source::lanes (columns & 255);
    const auto left = (GroupChannels) __builtin_shufflevector (firstTwo, lastTwo, 0, 2, 4, 6);
    const auto right = (GroupChannels) __builtin_shufflevector (firstTwo, lastTwo, 1, 3, 5, 7);
    const auto result = blendedWords (left, right, (GroupChannels) Source::inFourWords (256 - fx),
                                      (GroupChannels) Source::inFourWords (fx));
    const auto bytes = __builtin_convertvector(result, GroupPixels);
    std::memcpy (out, &bytes, sizeof (bytes));
}

/** The renderer's positions along a span of a row: its ends mapped to the picture, centres of
    pixels, in 256ths. Outside the picture it reads the edge pixels, which are empty or clipped
    away with the turned rectangle. Never inlined into the versioned loops, where the compiler may fuse the
    sums into multiply-adds: the renderer's own unfused positions on every processor. */
[[gnu::noinline]] std::array<int, 4> spanEnds (const juce::AffineTransform& deviceToPicture, int x, int y,
                                               int width)
{
    auto x1 = (float) x + 0.5f, y1 = (float) y + 0.5f;
    auto x2 = x1 + (float) width, y2 = y1;
    deviceToPicture.transformPoints (x1, y1, x2, y2);
    return { (int) (x1 * 256.0f), (int) (x2 * 256.0f), (int) (y1 * 256.0f), (int) (y2 * 256.0f) };
}

bool isStretch (const juce::AffineTransform& t)
{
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
    kept.clear();
    blendedRow = {};
    columnHiRes = {};
    rowHiRes = {};
}

void LayerResampler::forgetUnused()
{
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second.picture.getReferenceCount() == 1 ? kept.erase (it) : std::next (it);
}

std::optional<juce::Point<int>> LayerResampler::copiedAt (const juce::AffineTransform& pictureToDevice)
{
    // Unless that lands too far from a whole pixel: it rounds the position in 256ths.
    const auto x = (int) (pictureToDevice.getTranslationX() * 256.0f);
    const auto y = (int) (pictureToDevice.getTranslationY() * 256.0f);

    if (! unscaledOnDevice (pictureToDevice) || ((x | y) & 224) != 0)
        return {};

    return juce::Point<int> ((x + 128) >> 8, (y + 128) >> 8);
}

bool LayerResampler::draw (SceneCanvas& canvas, const juce::Image& picture,
                           const juce::AffineTransform& pictureToDevice, bool edgesClear,
                           const juce::RectangleList<int>* painted)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB || pictureToDevice.isSingularity() ||
        copiedAt (pictureToDevice))
        return false;

    const auto whole = picture.getBounds()
                           .toFloat()
                           .transformedBy (pictureToDevice)
                           .getSmallestIntegerContainer()
                           .expanded (1);
    const auto area = canvas.clipBounds().getIntersection (whole);

    if (area.isEmpty())
        return true;

    const auto& layer = resampled (picture, pictureToDevice, whole, painted);
    const auto part = area - whole.getPosition();

    if (edgesClear)
    {
        canvas.copy (layer.pixels, part, area.getPosition());
        return true;
    }

    outline.clear();
    outline.addRectangle (picture.getBounds().toFloat());
    canvas.copyInside (layer.pixels, part, area.getPosition(), outline, pictureToDevice);
    return true;
}

const LayerResampler::Resampled& LayerResampler::resampled (const juce::Image& picture,
                                                            const juce::AffineTransform& pictureToDevice,
                                                            juce::Rectangle<int> whole,
                                                            const juce::RectangleList<int>* painted)
{
    auto& layer = kept[picture.getPixelData()];

    // Drawn again through the same transform, where another layer's repaint crosses it: the
    // pixels resampled last time are the very ones it would resample now.
    if (layer.picture == picture && layer.pictureToDevice == pictureToDevice && layer.area == whole &&
        (layer.everywhere || painted != nullptr))
        return layer;

    layer.picture = picture;
    layer.pictureToDevice = pictureToDevice;
    layer.area = whole;
    layer.everywhere = painted == nullptr;

    if (layer.pixels.getWidth() < whole.getWidth() || layer.pixels.getHeight() < whole.getHeight())
        layer.pixels = juce::Image (juce::Image::ARGB, juce::jmax (layer.pixels.getWidth(), whole.getWidth()),
                                    juce::jmax (layer.pixels.getHeight(), whole.getHeight()), false,
                                    juce::SoftwareImageType());

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (layer.pixels, 0, 0, whole.getWidth(), whole.getHeight(),
                                       juce::Image::BitmapData::writeOnly);
    // The whole layer, so that a later draw through any clip finds its pixels; only where the clip
    // to the painted parts can show them.
    deviceParts.clear();

    if (painted == nullptr)
        deviceParts.add (whole);
    else
        for (auto& part : *painted)
            deviceParts.add (part.getIntersection (whole));

    resample (source, out, whole, deviceParts, pictureToDevice.inverted());
    return layer;
}

void LayerResampler::resample (const juce::Image::BitmapData& sourcePixels,
                               const juce::Image::BitmapData& out, juce::Rectangle<int> area,
                               const juce::RectangleList<int>& parts,
                               const juce::AffineTransform& deviceToPicture)
{
    const Source source (sourcePixels);
    constexpr auto offset = -128;

    if (! isStretch (deviceToPicture))
    {
        multiversion::run (
            [&]() ZARV_INLINE_WORK
            {
                // The positions of the spans' pixels and the offsets of the pixels they go to,
                // stepped eight rows of a part at once, in batches that stay in the cache.
                constexpr auto capacity = 32 * rowLanes;
                std::array<int, capacity> hiResX, hiResY, to;
                auto size = 0;

                for (auto& part : parts)
                {
                    const auto width = part.getWidth();

                    for (int top = part.getY(); top < part.getBottom(); top += rowLanes)
                    {
                        RowSteps xs, ys;
                        RowInts lines {};

                        // Lanes past the part's last row repeat it, to the same pixels.
                        for (int lane = 0; lane < rowLanes; ++lane)
                        {
                            const auto y = juce::jmin (top + lane, part.getBottom() - 1);
                            const auto ends = spanEnds (deviceToPicture, part.getX(), y, width);
                            xs.set (lane, SpanSteps (ends[0], ends[1], width, offset));
                            ys.set (lane, SpanSteps (ends[2], ends[3], width, offset));
                            lines[lane] =
                                (int) (out.getPixelPointer (part.getX() - area.getX(), y - area.getY()) -
                                       out.data);
                        }

                        for (int i = 0; i < width; ++i)
                        {
                            const auto x = xs.next(), y = ys.next(), pixel = lines + 4 * i;
                            std::memcpy (hiResX.data() + size, &x, sizeof (x));
                            std::memcpy (hiResY.data() + size, &y, sizeof (y));
                            std::memcpy (to.data() + size, &pixel, sizeof (pixel));

                            if ((size += rowLanes) == capacity)
                            {
                                source.sampleAll (hiResX.data(), hiResY.data(), out.data, to.data(), size);
                                size = 0;
                            }
                        }
                    }
                }

                source.sampleAll (hiResX.data(), hiResY.data(), out.data, to.data(), size);
            });

        return;
    }

    // A stretch maps every row to the same columns and every pixel of a row to the same row: the
    // two source rows are blended once per row, then each pixel blends two neighbours of that.
    const auto ends = spanEnds (deviceToPicture, area.getX(), area.getY(), area.getWidth());
    columnHiRes.resize ((size_t) area.getWidth());
    RowSteps xs;
    xs.set (0, SpanSteps (ends[0], ends[1], area.getWidth(), offset));

    for (auto& hx : columnHiRes)
        hx = xs.next()[0];

    // Each row's source row, the same for all the parts it crosses.
    rowHiRes.resize ((size_t) area.getHeight());

    for (int row = 0; row < area.getHeight(); ++row)
        rowHiRes[(size_t) row] =
            spanEnds (deviceToPicture, area.getX(), area.getY() + row, area.getWidth())[2] + offset;

    blendedRow.resize (4 * (size_t) (source.maxX + 1));

    multiversion::run (
        [&]() ZARV_INLINE_WORK
        {
            for (auto& part : parts)
            {
                const auto* columns = columnHiRes.data() + (part.getX() - area.getX());
                const auto width = part.getWidth();
                // The columns move monotonically: those inside lie together.
                auto first = 0, last = width;

                while (first < width && ! Source::inside (columns[first] >> 8, source.maxX))
                    ++first;

                while (last > first && ! Source::inside (columns[last - 1] >> 8, source.maxX))
                    --last;

                const auto firstX = first < last ? columns[first] >> 8 : 0;
                const auto lastX = first < last ? columns[last - 1] >> 8 : 0;
                const auto lowest = juce::jmin (firstX, lastX), highest = juce::jmax (firstX, lastX) + 1;

                for (int row = part.getY(); row < part.getBottom(); ++row)
                {
                    const auto hy = rowHiRes[(size_t) (row - area.getY())];
                    const auto y = hy >> 8;
                    auto* line = out.getPixelPointer (part.getX() - area.getX(), row - area.getY());

                    if (! Source::inside (y, source.maxY) || first == last)
                    {
                        for (int i = 0; i < width; ++i)
                            source.sample (columns[i], hy, line + 4 * i);

                        continue;
                    }

                    const auto fy = (std::uint32_t) (hy & 255);
                    const auto* above = source.at (0, y);
                    const auto* below = above + sourcePixels.lineStride;
                    auto* blended = blendedRow.data();

                    blendRows (above, below, fy, blended, 4 * lowest, 4 * (highest + 1));

                    for (int i = 0; i < first; ++i)
                        source.sample (columns[i], hy, line + 4 * i);

                    for (int i = last; i < width; ++i)
                        source.sample (columns[i], hy, line + 4 * i);

                    if (last - first < group)
                    {
                        for (int i = first; i < last; ++i)
                            source.sample (columns[i], hy, line + 4 * i);

                        continue;
                    }

                    // The last group ends with the last column, over pixels already blended:
                    // they get the same bytes again.
                    for (int i = first;; i += group)
                    {
                        const auto start = juce::jmin (i, last - group);
                        blendColumns (blended, columns + start, line + 4 * start);

                        if (start == last - group)
                            break;
                    }
                }
            }
        });
}
