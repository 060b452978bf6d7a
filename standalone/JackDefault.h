#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** The framework's name for its JACK device type. */
constexpr const char* jackDeviceType = "JACK";

/** On a first start (no device set-up saved yet) where a JACK server is running, sets JACK up as
    the device in the settings, as the user of such a machine expects: the framework would open
    ALSA, which the server may hold. Anything saved is left as it is. */
void chooseJackWhereAServerRuns (juce::PropertySet& settings);
} // namespace standalone
