#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** Why the application's window cannot be opened: empty when the display answers. The framework
    does not survive a missing display, so this is asked before it starts. */
juce::String missingDisplay();

/** The help's sentence on what the window needs. */
juce::String displayHelp();
} // namespace standalone
