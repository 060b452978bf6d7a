#include "DefaultDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace standalone
{
namespace
{
constexpr const char* audioSetupKey = "audioSetup"; // the framework's own key for its device set-up
} // namespace

void chooseDefaultDevice (juce::PropertySet& settings)
{
    if (settings.containsKey (audioSetupKey))
        return;

    // The framework's JACK type finds a running server without starting one; its "devices" are
    // the clients with ports, and it connects to the first (the server's own system ports).
    const std::unique_ptr<juce::AudioIODeviceType> jack (
        juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return;
    jack->scanForDevices();
    const auto inputs = jack->getDeviceNames (true), outputs = jack->getDeviceNames (false);
    if (inputs.isEmpty() || outputs.isEmpty())
        return;

    // The device set-up in the form the framework saves it.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", jackDeviceType);
    setup.setAttribute ("audioInputDeviceName", inputs[jack->getDefaultDeviceIndex (true)]);
    setup.setAttribute ("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex (false)]);
    settings.setValue (audioSetupKey, &setup);
}

juce::String defaultDeviceHelp()
{
    return "JACK\n"
           "where a JACK server is running and ALSA otherwise. On JACK the input plays at once; on\n"
           "ALSA it is muted until \"Mute audio input\" is turned off in the same settings, as the\n"
           "input and the output there may be a computer's own microphone and speakers.\n";
}
} // namespace standalone
