#pragma once

#include <cstdint>
#include <cstring>

/** A double's IEEE bits and back, exactly. */
namespace floatbits
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace floatbits
