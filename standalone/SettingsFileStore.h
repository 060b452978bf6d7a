#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace standalone
{
/** The settings the framework's standalone wrapper reads and changes, started from values already
    read and checked (the file is not read again), and written back to the settings file a moment
    after they change, as the framework's own settings file does. A save replaces the file whole
    or not at all, through a symbolic link to wherever it leads; each save's result is told, so
    that a failure reaches the user. */
class SettingsFileStore : public juce::PropertySet, private juce::Timer
{
public:
    SettingsFileStore (const juce::File& file, const juce::StringPairArray& values);
    ~SettingsFileStore() override;

    /** Saves when anything changed since the last save; a failure names the file and why, and
        leaves the changes to be saved again. */
    juce::Result saveIfNeeded();

    /** Told the result of each save, made at once or after a change. */
    std::function<void (const juce::Result&)> onSaved;

    /** How long after a change the settings are saved, so that a burst of changes is one save. */
    static constexpr int saveDelayMs = 3000;

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    bool changed = false;
};
} // namespace standalone
