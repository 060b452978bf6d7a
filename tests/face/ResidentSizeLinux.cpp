/*
 * Reads the resident page count from procfs and scales it by the page size.
 */
#include "ResidentSize.h"

#include <cstdio>
#include <unistd.h>

std::int64_t residentBytes()
{
    // The second field of statm: resident pages.
    long pages = 0, resident = 0;
    auto* statm = std::fopen ("/proc/self/statm", "r");

    if (statm == nullptr)
        return 0;

    const auto read = std::fscanf (statm, "%ld %ld", &pages, &resident);
    std::fclose (statm);
    // Both fields must parse, or the size is unknown.
    return read == 2 ? (std::int64_t) resident * sysconf (_SC_PAGESIZE) : 0;
}
