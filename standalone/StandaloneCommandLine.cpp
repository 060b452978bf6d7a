/*
 * Turns the command line into a single request, and holds the text that answers a request for
 * help. Arguments are scanned twice: first for help or the version anywhere among them, then, if
 * neither is there, for whether any exist at all. Nothing is printed or exited here; the caller
 * acts on the kind it gets back.
 */
#include "StandaloneCommandLine.h"

namespace standalone
{
StandaloneRequest readCommandLine (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // The whole list is searched before anything is refused, so "foo --version" gives the version,
    // and "--version --help" does too, as the earlier one wins. Matching is exact: "--version=1"
    // ends up refused.
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            return { StandaloneRequest::Kind::help, {} };
        if (argument == "--version")
            return { StandaloneRequest::Kind::version, {} };
    }

    if (arguments.isEmpty())
        return {};

    // Just the first argument is named in the refusal, even when several are wrong. An empty
    // argument counts as unexpected, not as an option.
    const auto& first = arguments[0];
    const auto what = first.startsWithChar ('-') ? "unknown option \"" + first + "\""
                                                 : "unexpected argument \"" + first + "\"";
    return { StandaloneRequest::Kind::refused, what + " (see --help)" };
}

// Ends with its own newline, so it is printed without another. The path and exit statuses are
// plain text here and must be changed together with settingsOptions and main.
juce::String usageText()
{
    return "Usage: zarv [--help | --version]\n"
           "\n"
           "Opens Zarv, the drum-room compressor, in a window and runs it on an audio device: the\n"
           "one chosen in the window's Options menu (Audio/MIDI Settings), or on the first start JACK\n"
           "where a JACK server is running and ALSA otherwise. On JACK the input plays at once; on\n"
           "ALSA it is muted until \"Mute audio input\" is turned off in the same settings, as the\n"
           "input and the output there may be a computer's own microphone and speakers.\n"
           "The window needs an X display; zarv-render runs the same processor on files without one.\n"
           "\n"
           "Options:\n"
           "  -h, --help  show this text\n"
           "  --version   show the program's name and version\n"
           "\n"
           "The device set-up and the processor's state are kept in ~/.config/Zarv.settings; a\n"
           "settings file that cannot be read safely is moved aside (its new name is printed) and\n"
           "the program starts with its defaults. SIGTERM, SIGINT and SIGHUP quit as the window's\n"
           "close button does, keeping both.\n"
           "Exit status: 0 done, 1 no display (or a settings file that cannot be moved aside),\n"
           "2 bad command line.\n";
}
} // namespace standalone
