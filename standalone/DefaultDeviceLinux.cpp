#include "DefaultDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <dlfcn.h>

namespace standalone
{
namespace
{
constexpr const char* audioSetupKey = "audioSetup"; // the framework's own key for its device set-up

/** Without a server, the JACK library prints each failed attempt to reach one (about five lines for
    every look, and the framework looks three times at a start) through its default handlers, which
    the framework replaces only once a client has opened. The framework itself says what matters:
    JACK offers no devices. */
void quietJackMessages()
{
    // The library the framework opens by name, so that these handlers are the ones it then uses;
    // kept open for the same reason.
    void* const jack = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (jack == nullptr)
        return; // no JACK installed: nothing will print

    using SetHandler = void (*) (void (*) (const char*));
    for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* const setHandler = reinterpret_cast<SetHandler> (dlsym (jack, name)))
            setHandler ([] (const char*) {});
}
} // namespace

void chooseDefaultDevice (juce::PropertySet& settings)
{
    // Before any look for a server, this one's or the device manager's on every start.
    quietJackMessages();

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
