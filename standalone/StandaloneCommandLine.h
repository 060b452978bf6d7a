#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** What the standalone application's command line asks for. It takes no options but the two
    that every program answers without opening a window. */
struct StandaloneRequest
{
    enum class Kind
    {
        run,
        help,
        version,
        refused
    };

    Kind kind = Kind::run;
    juce::String refusal; // for refused: what is wrong, for the user
};

/** Reads the arguments after the program's name; the first request for help or the version wins. */
StandaloneRequest readCommandLine (const juce::StringArray& arguments);

juce::String usageText();
} // namespace standalone
