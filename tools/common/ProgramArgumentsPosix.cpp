/*
 * Copies argv into a string list, starting at 1 to skip the program's name.
 */
#include "CommandLineParts.h"

namespace commandline
{
juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return arguments;
}
} // namespace commandline
