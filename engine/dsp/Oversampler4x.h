#pragma once

#include "CircuitParts.h"
#include "StereoLanes.h"

#include <array>
#include <cstddef>
#include <utility>

/** First-order all-pass section y = a (x - y[n-1]) + x[n-1]; the stored output is flushed to 0
    below 1e-30 so that a decaying tail never turns subnormal. `Sample` is a double or a pair of
    channels in SIMD lanes. */
template <typename Sample> class AllpassSection
{
public:
    void setCoefficient (double newCoefficient) noexcept { coefficient = newCoefficient; }

    Sample process (Sample x) noexcept
    {
        const Sample y = coefficient * (x - yPrev) + xPrev;
        xPrev = x;
        yPrev = circuit::flushed (y);
        return y;
    }

    void reset() noexcept { xPrev = yPrev = Sample {}; }

private:
    double coefficient = 0.0;
    Sample xPrev {};
    Sample yPrev {};
};

/** A polyphase half-band stage: two all-pass branches over one coefficient list (even indices in
    branch 0, odd in branch 1), used either to interpolate or to decimate by two. */
template <typename Sample, std::size_t sectionsPerBranch> class HalfbandStage
{
public:
    using Coefficients = std::array<double, 2 * sectionsPerBranch>;

    explicit HalfbandStage (const Coefficients& coefficients) noexcept
    {
        for (std::size_t s = 0; s < sectionsPerBranch; ++s)
        {
            branch0[s].setCoefficient (coefficients[2 * s]);
            branch1[s].setCoefficient (coefficients[2 * s + 1]);
        }
    }

    /** One input sample in; the earlier and the later of two output samples out. */
    std::pair<Sample, Sample> interpolate (Sample x) noexcept
    {
        return { run (branch0, x), run (branch1, x) };
    }

    /** Two input samples (a earlier, b later) in; one output sample out. */
    Sample decimate (Sample a, Sample b) noexcept
    {
        const Sample out = 0.5 * (run (branch0, a) + run (branch1, held));
        held = b;
        return out;
    }

    void reset() noexcept
    {
        for (auto& section : branch0)
            section.reset();
        for (auto& section : branch1)
            section.reset();
        held = Sample {};
    }

private:
    using Branch = std::array<AllpassSection<Sample>, sectionsPerBranch>;

    static Sample run (Branch& branch, Sample x) noexcept
    {
        for (auto& section : branch)
            x = section.process (x);
        return x;
    }

    Branch branch0;
    Branch branch1;
    Sample held {};
};

namespace halfband
{
constexpr std::array<double, 8> firstStageCoefficients { 0.04063346092419326, 0.1505051290226746,
                                                         0.3007570559918741,  0.4607745049614506,
                                                         0.6095243148961883,  0.7385038411188573,
                                                         0.8492238103920661,  0.9497427837050002 };

constexpr std::array<double, 4> secondStageCoefficients { 0.07986642623635744, 0.28382934487410966,
                                                          0.5453236510711317, 0.8344118914807366 };
} // namespace halfband

/** Four-times oversampling: two cascaded half-band stages in each direction, for one channel
    (`Sample` = double) or for both channels at once in SIMD lanes. Up then down delays by about
    5.9 samples at low frequencies. */
template <typename Sample> class BasicOversampler4x
{
public:
    /** Four sub-samples in time order. */
    std::array<Sample, 4> upsample (Sample x) noexcept
    {
        const auto [p, q] = up1.interpolate (x);
        const auto [u0, u1] = up2a.interpolate (p);
        const auto [u2, u3] = up2b.interpolate (q);
        return { u0, u1, u2, u3 };
    }

    Sample downsample (Sample u0, Sample u1, Sample u2, Sample u3) noexcept
    {
        const auto t0 = down2a.decimate (u0, u1);
        const auto t1 = down2b.decimate (u2, u3);
        return down1.decimate (t0, t1);
    }

    void reset() noexcept
    {
        up1.reset();
        up2a.reset();
        up2b.reset();
        down2a.reset();
        down2b.reset();
        down1.reset();
    }

private:
    using FirstStage = HalfbandStage<Sample, 4>;
    using SecondStage = HalfbandStage<Sample, 2>;

    FirstStage up1 { halfband::firstStageCoefficients };
    SecondStage up2a { halfband::secondStageCoefficients }; // the first half of each base-rate period
    SecondStage up2b { halfband::secondStageCoefficients }; // the second half
    SecondStage down2a { halfband::secondStageCoefficients };
    SecondStage down2b { halfband::secondStageCoefficients };
    FirstStage down1 { halfband::firstStageCoefficients };
};

using Oversampler4x = BasicOversampler4x<double>;
using StereoOversampler4x = BasicOversampler4x<StereoSample>;
