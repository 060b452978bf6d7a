/*
 * Holds the settings in memory and writes them out whole once changes pause: each change sets a
 * flag and restarts a timer, whose callback saves. A failed save keeps the flag, so a later call
 * tries again.
 */
#include "SettingsFileStore.h"

#include "SettingsFile.h"
#include "SettingsFileAccess.h"

namespace standalone
{
SettingsFileStore::SettingsFileStore (const juce::File& fileToUse, const juce::StringPairArray& values)
    : juce::PropertySet (false), file (fileToUse)
{
    // Added directly to the array, so loading does not count as a change.
    getAllProperties().addArray (values);
}

SettingsFileStore::~SettingsFileStore()
{
    stopTimer();
}

juce::Result SettingsFileStore::saveIfNeeded()
{
    stopTimer();
    if (! changed)
        return juce::Result::ok();

    std::string text;
    {
        // Held only while the text is built, so other threads need not wait for the disk.
        const juce::ScopedLock held (getLock());
        text = settingsText (getAllProperties());
    }
    auto saved = replaceFile (file, text);
    if (saved.wasOk())
        changed = false;
    else
        saved = juce::Result::fail ("the settings file " + file.getFullPathName() + " cannot be saved (" +
                                    saved.getErrorMessage() + ")");
    if (onSaved != nullptr)
        onSaved (saved);
    return saved;
}

void SettingsFileStore::propertyChanged()
{
    changed = true;
    startTimer (saveDelayMs);
}

void SettingsFileStore::timerCallback()
{
    saveIfNeeded();
}
} // namespace standalone
