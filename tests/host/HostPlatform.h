#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What the host test finds of its system's build. */
enum class Format
{
    vst3,
    lv2
};

/** The plug-in formats built here: VST3 everywhere, then LV2 where it is built (Linux). */
std::vector<Format> builtFormats();

/** What the framework's VST3 host is given to load the built plug-in: on Linux the bundle's
    directory; on Windows the module inside it, as this version of the framework opens the path it
    is given as the module itself. */
juce::String vst3ScanPath();

/** A directory for the run's scratch files, made before the tests and removed after them. */
juce::File scratch();
