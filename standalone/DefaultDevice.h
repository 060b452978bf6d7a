#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** The framework's name for its JACK device type. */
constexpr const char* jackDeviceType = "JACK";

/** On a first start (no device set-up saved yet), sets up the device a user of this system
    expects where it differs from the framework's own first choice; anything saved is left as it
    is. On Linux that is JACK where a JACK server is running: the framework would open ALSA, which
    the server may hold. */
void chooseDefaultDevice (juce::PropertySet& settings);

/** The help's words for the first start's choice of device and what follows from it: they
    complete "or on the first start ". */
juce::String defaultDeviceHelp();
} // namespace standalone
