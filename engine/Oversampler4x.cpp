/*
 * Raises one channel to four times its rate and brings it back through two cascaded half-band
 * stages each way. The filters keep memory between calls, so samples must arrive in time order;
 * reset clears that memory for an unrelated signal.
 */
#include "Oversampler4x.h"

namespace
{
constexpr HalfbandStage<4>::Coefficients firstStageCoefficients {
    0.04063346092419326, 0.1505051290226746, 0.3007570559918741, 0.4607745049614506,
    0.6095243148961883,  0.7385038411188573, 0.8492238103920661, 0.9497427837050002
};

constexpr HalfbandStage<2>::Coefficients secondStageCoefficients {
    0.07986642623635744, 0.28382934487410966, 0.5453236510711317, 0.8344118914807366
};
} // namespace

Oversampler4x::Oversampler4x() noexcept
    : up1 (firstStageCoefficients),
      up2a (secondStageCoefficients),
      up2b (secondStageCoefficients),
      down2a (secondStageCoefficients),
      down2b (secondStageCoefficients),
      down1 (firstStageCoefficients)
{
}

std::array<double, 4> Oversampler4x::upsample (double x) noexcept
{
    const auto [p, q] = up1.interpolate (x);
    const auto [u0, u1] = up2a.interpolate (p);
    const auto [u2, u3] = up2b.interpolate (q);
    return { u0, u1, u2, u3 };
}

double Oversampler4x::downsample (double u0, double u1, double u2, double u3) noexcept
{
    // The cascade runs backwards here. down1 needs the earlier sample first, because it holds the
    // later one for its next call.
    const auto t0 = down2a.decimate (u0, u1);
    const auto t1 = down2b.decimate (u2, u3);
    return down1.decimate (t0, t1);
}

void Oversampler4x::reset() noexcept
{
    up1.reset();
    up2a.reset();
    up2b.reset();
    down2a.reset();
    down2b.reset();
    down1.reset();
}
