#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace standalone
{
/** Keeps the framework's feedback guard (its muted input) where it protects someone: on ALSA,
    where the input and the output may be a computer's own microphone and speakers. On JACK, where
    the user makes the connections, the input plays by default. A choice the settings hold is
    kept until the device type changes; then the new type's default applies. */
class FeedbackGuard : private juce::ChangeListener
{
public:
    /** muteInput is the framework's value of the guard; choiceSaved tells whether the settings
        held one when the application started. */
    FeedbackGuard (juce::AudioDeviceManager& devices, const juce::Value& muteInput, bool choiceSaved);
    ~FeedbackGuard() override;

    FeedbackGuard (const FeedbackGuard&) = delete;
    FeedbackGuard& operator= (const FeedbackGuard&) = delete;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void applyTheDefault();

    juce::AudioDeviceManager& devices;
    juce::Value muteInput;
    juce::String deviceType;
};
} // namespace standalone
