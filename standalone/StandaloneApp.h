#pragma once

#include <juce_events/juce_events.h>

namespace standalone
{
/** The standalone application: the framework's window and processor holder, with the device
    defaults a Linux audio user expects, keeping its settings in the file given, from the values
    already read from it and checked. */
juce::JUCEApplicationBase* createApplication (const juce::File& settingsFile,
                                              const juce::StringPairArray& settings);
} // namespace standalone
