#pragma once

#include <array>
#include <cstddef>
#include <utility>

/** First-order all-pass section y = a (x - y[n-1]) + x[n-1]; the stored output is flushed to 0
    below 1e-30 so that a decaying tail never turns subnormal. */
class AllpassSection
{
public:
    void setCoefficient (double newCoefficient) noexcept { coefficient = newCoefficient; }

    double process (double x) noexcept
    {
        const auto y = coefficient * (x - yPrev) + xPrev;
        xPrev = x;
        yPrev = (y < 1e-30 && y > -1e-30) ? 0.0 : y;
        return y;
    }

    void reset() noexcept { xPrev = yPrev = 0.0; }

private:
    double coefficient = 0.0;
    double xPrev = 0.0;
    double yPrev = 0.0;
};

/** A polyphase half-band stage: two all-pass branches over one coefficient list (even indices in
    branch 0, odd in branch 1), used either to interpolate or to decimate by two. */
template <std::size_t sectionsPerBranch>
class HalfbandStage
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
    std::pair<double, double> interpolate (double x) noexcept
    {
        return { run (branch0, x), run (branch1, x) };
    }

    /** Two input samples (a earlier, b later) in; one output sample out. */
    double decimate (double a, double b) noexcept
    {
        const auto out = 0.5 * (run (branch0, a) + run (branch1, held));
        held = b;
        return out;
    }

    void reset() noexcept
    {
        for (auto& section : branch0)
            section.reset();
        for (auto& section : branch1)
            section.reset();
        held = 0.0;
    }

private:
    using Branch = std::array<AllpassSection, sectionsPerBranch>;

    static double run (Branch& branch, double x) noexcept
    {
        for (auto& section : branch)
            x = section.process (x);
        return x;
    }

    Branch branch0;
    Branch branch1;
    double held = 0.0;
};

/** Four-times oversampling for one channel: two cascaded half-band stages in each direction.
    Up then down delays by about 5.9 samples at low frequencies. */
class Oversampler4x
{
public:
    Oversampler4x() noexcept;

    /** Four sub-samples in time order. */
    std::array<double, 4> upsample (double x) noexcept;

    double downsample (double u0, double u1, double u2, double u3) noexcept;

    void reset() noexcept;

private:
    using FirstStage = HalfbandStage<4>;
    using SecondStage = HalfbandStage<2>;

    FirstStage up1;
    SecondStage up2a, up2b; // the first and the second half of each base-rate period
    SecondStage down2a, down2b;
    FirstStage down1;
};
