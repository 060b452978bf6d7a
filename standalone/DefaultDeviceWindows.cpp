#include "DefaultDevice.h"

namespace standalone
{
// The framework's first choice here, the system's shared audio engine on its default devices, is
// the one a Windows user expects.
void chooseDefaultDevice (juce::PropertySet&) {}

juce::String defaultDeviceHelp()
{
    return "the\n"
           "system's default devices through Windows Audio (DirectSound is offered too). The input is\n"
           "muted until \"Mute audio input\" is turned off in the same settings, as the input and the\n"
           "output may be a computer's own microphone and speakers.\n";
}
} // namespace standalone
