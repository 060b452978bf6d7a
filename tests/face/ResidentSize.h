#pragma once

#include <cstdint>

/** The pages of this process resident in memory, in bytes, as the system counts them: whatever
    allocator or thread holds them. 0 where the system does not say. */
std::int64_t residentBytes();
