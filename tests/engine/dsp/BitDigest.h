#pragma once

#include <cstdint>
#include <cstring>

/** FNV-1a over values' bits, byte by byte from the lowest: the same on every processor, so that
    results from several platforms can be compared by their digests. */
class BitDigest
{
public:
    template <typename Value> void add (Value value) noexcept
    {
        static_assert (sizeof (Value) <= sizeof (std::uint64_t));
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof value);
        for (size_t b = 0; b < sizeof value; ++b)
            hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 0x100000001b3ULL;
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 0xcbf29ce484222325ULL;
};
