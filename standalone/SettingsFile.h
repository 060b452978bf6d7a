#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace standalone
{
/** Where the framework's standalone wrapper keeps the device set-up and the processor's state
    between runs: ~/.config/NAME.settings on Linux, and where the framework puts it on Windows,
    %APPDATA%\NAME\NAME.settings. */
juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName);

/** Why the framework must not read this settings file, or nothing when it may. The framework's
    reader trusts the file: it blocks on a FIFO, loads any size and recurses once per nested
    element. So the file must be a regular file of a bounded size, an XML settings document of a
    bounded depth, and any state it holds must be one the framework can decode and the processor
    takes: a state refused at every start would be lost at every start. */
juce::String settingsFault (const juce::File& settings, const juce::PropertiesFile::Options& options);

/** Renames the settings file (whatever kind of file it is) beside itself, under a name that says
    it was refused and when; gives the new name, or the reason it could not be moved. */
juce::Result moveAside (const juce::File& settings, juce::File& keptAs);

/** The largest settings file taken: the framework writes a few kilobytes at most. */
constexpr juce::int64 maxSettingsBytes = 1 << 20;

/** The deepest element nesting taken: the framework writes four levels. */
constexpr int maxSettingsDepth = 32;
} // namespace standalone
