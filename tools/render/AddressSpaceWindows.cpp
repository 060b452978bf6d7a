#include "AddressSpace.h"

namespace render
{
std::optional<juce::int64> addressSpaceLeft()
{
    // The system sets no limit on a process's address space that a user would set for a run.
    return {};
}
} // namespace render
