#pragma once

#include "FaceSession.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace snapshot
{
/** What one run of the snapshot tool is asked to do. */
struct SnapshotOptions
{
    bool showHelp = false;
    bool showVersion = false;
    juce::File audio;             // none: the built-in drum pattern
    juce::File output;            // none: only the sheet
    juce::File sheet;             // none: no sheet
    std::vector<double> times;    // in ascending order, no repeats
    bool replaceReadOnly = false; // read-only pictures may be replaced
    FaceSetup face;
};

constexpr double longestSession = 600.0;
constexpr int smallestSide = 56;
constexpr int largestSide = 3360;

/** Reads the arguments (without the program name) into options; fails with a message for the
    user on anything it cannot take. Does not look at the files. */
juce::Result parseCommandLine (const juce::StringArray& arguments, SnapshotOptions& options);

/** Where the picture of one time goes: OUT itself for a single time, else OUT with the time put
    before its extension ("face.png" at 1.25 s is "face-1.250s.png"). */
juce::File frameFile (const SnapshotOptions& options, size_t timeIndex);

/** The memory a contact sheet of this setup takes while it is composed, in bytes. */
std::size_t sheetBytes (const FaceSetup& face);

juce::String usageText();
} // namespace snapshot
