#include "CommandLineParts.h"

#include <windows.h>

#include <shellapi.h>

namespace commandline
{
juce::StringArray argumentsOf (int, char*[])
{
    juce::StringArray arguments;

    // Split by the same rules as the C runtime's argv, the program's name first.
    int count = 0;
    if (auto** words = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (words[i]));
        LocalFree (words);
    }
    return arguments;
}
} // namespace commandline
