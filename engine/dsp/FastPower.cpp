/*
 * Fills the tables that fastExp2 and gainLawPowerOfVolts read, once during static initialisation;
 * other static initialisers must not rely on them being ready.
 */
#include "FastPower.h"

#include "PortableMath.h"

#include <cmath>

namespace gainlaw
{
namespace
{
Tables makeTables() noexcept
{
    Tables t;
    for (int j = 0; j < tableSize; ++j)
    {
        // For j = 0 the centre is 1 + 0.5 / 128 = 1.00390625.
        const auto centre = 1.0 + (j + 0.5) / tableSize;
        t.centreReciprocal[(std::size_t) j] = 1.0 / centre;
        // Of the reciprocal actually stored.
        t.centreLog2[(std::size_t) j] = -portable::log2 (t.centreReciprocal[(std::size_t) j]);
        t.exp2Steps[(std::size_t) j] = portable::exp2 ((double) j / tableSize);
    }
    return t;
}
} // namespace

const Tables tables = makeTables();
} // namespace gainlaw
