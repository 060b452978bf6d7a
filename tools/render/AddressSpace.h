#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
/** The bytes of address space this process may still take under its limit (ulimit -v), or
    nothing where there is no such limit. */
std::optional<juce::int64> addressSpaceLeft();
} // namespace render
