/*
 * Sets the input's mute from the device type: at construction when no choice was saved, and again
 * when a change message finds a type other than the last one seen.
 */
#include "FeedbackGuard.h"

#include "DefaultDevice.h"

namespace standalone
{
FeedbackGuard::FeedbackGuard (juce::AudioDeviceManager& devicesToWatch, const juce::Value& muteInputValue,
                              bool choiceSaved)
    : devices (devicesToWatch), deviceType (devicesToWatch.getCurrentAudioDeviceType())
{
    // Shares the framework's value; plain assignment would copy it, and later writes would not
    // reach the framework.
    muteInput.referTo (muteInputValue);
    if (! choiceSaved)
        applyTheDefault();
    devices.addChangeListener (this);
}

FeedbackGuard::~FeedbackGuard()
{
    devices.removeChangeListener (this);
}

void FeedbackGuard::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Other device changes are broadcast too, and must not overwrite the user's choice.
    if (const auto type = devices.getCurrentAudioDeviceType(); type != deviceType)
    {
        deviceType = type;
        applyTheDefault();
    }
}

void FeedbackGuard::applyTheDefault()
{
    muteInput = deviceType != jackDeviceType;
}
} // namespace standalone
