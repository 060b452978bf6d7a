#pragma once

#include <juce_events/juce_events.h>

namespace standalone
{
/** The standalone application: the framework's window, processor holder and settings file, with
    the device defaults a Linux audio user expects. */
juce::JUCEApplicationBase* createApplication();
} // namespace standalone
