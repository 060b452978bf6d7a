#include "AddressSpace.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace render
{
std::optional<juce::int64> addressSpaceLeft()
{
    rlimit limit {};
    if (getrlimit (RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};

    // The process's whole size now, in pages, is the first number the system gives for it.
    long long pages = 0;
    if (auto* status = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (status, "%lld", &pages) != 1)
            pages = 0;
        std::fclose (status);
    }
    return (juce::int64) limit.rlim_cur - (juce::int64) pages * (juce::int64) sysconf (_SC_PAGESIZE);
}
} // namespace render
