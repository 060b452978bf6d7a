/*
 * Decides from the arguments alone whether to run, answer or refuse, and composes the help text.
 * Nothing is printed here: the caller acts on the kind returned and prints the refusal or the
 * usage.
 */
#include "StandaloneCommandLine.h"

#include "DefaultDevice.h"
#include "DisplayCheck.h"
#include "SettingsFileAccess.h"
#include "StopRequests.h"

namespace standalone
{
StandaloneRequest readCommandLine (const juce::StringArray& arguments)
{
    // The whole list is searched before anything is refused, so "--foo --help" still gives the
    // help.
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            return { StandaloneRequest::Kind::help, {} };
        if (argument == "--version")
            return { StandaloneRequest::Kind::version, {} };
    }

    if (arguments.isEmpty())
        return {};

    // Only the first argument is named: "-x song" gives: unknown option "-x" (see --help).
    const auto& first = arguments[0];
    const auto what = first.startsWithChar ('-') ? "unknown option \"" + first + "\""
                                                 : "unexpected argument \"" + first + "\"";
    return { StandaloneRequest::Kind::refused, what + " (see --help)" };
}

juce::String usageText()
{
    // stopRequestsHelp() ends its own line, and its "keeping both" means the set-up and the state
    // named above it, so it has to follow them.
    return "Usage: zarv [--help | --version]\n"
           "\n"
           "Opens Zarv, the drum-room compressor, in a window and runs it on an audio device: the\n"
           "one chosen in the window's Options menu (Audio/MIDI Settings), or on the first start " +
           defaultDeviceHelp() + displayHelp() +
           "\n"
           "Options:\n"
           "  -h, --help  show this text\n"
           "  --version   show the program's name and version\n"
           "\n"
           "The device set-up and the processor's state are kept in " +
           settingsPlaceHelp() +
           ";\n"
           "a settings file that cannot be read safely is moved aside (its new name is printed) and\n"
           "the program starts with its defaults.\n" +
           stopRequestsHelp() +
           "Exit status: 0 done, 1 no display (or a settings file that cannot be moved aside),\n"
           "2 bad command line.\n";
}
} // namespace standalone
