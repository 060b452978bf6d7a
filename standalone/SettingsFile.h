#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace standalone
{
/** Where the framework's standalone wrapper keeps the device set-up and the processor's state
    between runs: ~/.config/NAME.settings on Linux, and where the framework puts it on Windows,
    %APPDATA%\NAME\NAME.settings. */
juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName);

/** A settings file's values, read once and checked, or why they must not be used. */
struct CheckedSettings
{
    juce::String fault;                     // empty when the values may be used
    juce::StringPairArray values { false }; // keys as the framework compares them: case counts
};

/** Reads the settings file once and checks what it holds; a missing file holds nothing. The file
    must be a regular file of a bounded size (the framework's reader blocks on a FIFO and loads any
    size), and its bytes must pass `checkSettings`. */
CheckedSettings readSettings (const juce::File& settings);

/** The values of a settings document, as the framework would read them, once they are safe for it:
    the document, and each value the framework parses again as XML, well-formed and nested no
    deeper than `maxSettingsDepth` (its parser recurses once per level), and any state the
    processor takes (a state refused at every start would be lost at every start). An XML value
    is handed over in the framework's own writing of what was checked. */
CheckedSettings checkSettings (const std::string& bytes);

/** The settings document for the values, in the framework's form: a value that is XML is kept as
    an element, any other as text. */
std::string settingsText (const juce::StringPairArray& values);

/** Renames the settings file (whatever kind of file it is) beside itself, under a name that says
    it was refused and when; gives the new name, or the reason it could not be moved. */
juce::Result moveAside (const juce::File& settings, juce::File& keptAs);

/** The largest settings file taken: the framework writes a few kilobytes at most. */
constexpr juce::int64 maxSettingsBytes = 1 << 20;

/** The deepest element nesting taken: the framework writes four levels. */
constexpr int maxSettingsDepth = 32;
} // namespace standalone
