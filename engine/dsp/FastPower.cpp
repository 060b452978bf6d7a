/*
 * Fills the tables that fastExp2 and gainLawPowerOfVolts look up.
 */
#include "FastPower.h"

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
        const auto centre = 1.0 + (j + 0.5) / tableSize;
        t.centreReciprocal[(std::size_t) j] = 1.0 / centre;
        // Of the reciprocal actually stored, in extended precision.
        t.centreLog2[(std::size_t) j] =
            (double) -std::log2 ((long double) t.centreReciprocal[(std::size_t) j]);
        t.exp2Steps[(std::size_t) j] = (double) std::exp2 ((long double) j / tableSize);
    }
    return t;
}
} // namespace

// Filled during static initialisation, so another file's static initialiser must not rely on the
// fast powers: the tables may still be zero then.
const Tables tables = makeTables();
} // namespace gainlaw
