#pragma once

#include <juce_core/juce_core.h>

namespace commandline
{
/** The system's text for the last failed call on this thread (errno, or the last Windows error),
    as our programs put it in their messages. */
juce::String lastSystemError();
} // namespace commandline
