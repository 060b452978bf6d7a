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

/** Replaces the file's bytes whole or not at all: written beside it and renamed over it, so that
    a failure (a folder that cannot be written, a full disk) leaves the old file as it was, with the
    reason. A symbolic link is followed to the file it leads to, which is replaced and the link
    kept; a file replaced keeps its permissions, and a missing folder is made. */
juce::Result replaceFile (const juce::File& file, const std::string& bytes);

/** Renames whatever is at `from`, without opening or following it, to `to`, where nothing is. */
juce::Result renameEntry (const juce::File& from, const juce::File& to);
} // namespace standalone
