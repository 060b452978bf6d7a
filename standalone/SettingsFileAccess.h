#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace standalone
{
/** The folder the framework is told to keep the settings file in (empty: its own choice). */
juce::String settingsFolderName();

/** Where the help says the settings file is. */
juce::String settingsPlaceHelp();

/** Whether nothing is at the path: a link that leads nowhere counts as nothing, as the framework
    sees no file there either. */
bool nothingAt (const juce::File& file);

/** Reads a regular file without blocking on anything that is not one, and no more than
    `limitBytes` + 1 of it; `sizeBytes` is its size when opened, and nothing is read when that is
    over the limit. Fails with the reason when it cannot be opened or is not a regular file. */
juce::Result readRegularFile (const juce::File& file, juce::int64 limitBytes, std::string& bytes,
                              juce::int64& sizeBytes);

/** Renames whatever is at `from`, without opening or following it, to `to`, where nothing is. */
juce::Result renameEntry (const juce::File& from, const juce::File& to);
} // namespace standalone
