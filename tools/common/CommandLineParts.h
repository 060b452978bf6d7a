#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace commandline
{
/** The pieces every command line of our programs is read with, so that they all take numbers and
    paths alike, refuse in the same words and state the same version. */

/** The exit status of a command line that cannot be read. */
constexpr int badCommandLineStatus = 2;

/** The program's arguments after its name: argv read as UTF-8 on Linux; on Windows, where argv
    holds only what the system's narrow code page can say, the process's own UTF-16 command line. */
juce::StringArray argumentsOf (int argc, char* argv[]);

/** A whole text that is a finite decimal number ("-1", "62.5", "1e2"); nothing for anything else
    (no trimming, no hexadecimal). */
std::optional<double> parseFiniteNumber (const juce::String& text);

/** A whole text that is a decimal integer from lowest to highest. */
std::optional<int> parseWholeNumber (const juce::String& text, long long lowest, long long highest);

/** A path as given, relative to the working directory. */
juce::File resolvePath (const juce::String& path);

/** A name (a path, say) as our messages show it: control characters written as escapes ("\n",
    "\x1b"), so that one message stays one line and a name cannot drive the terminal. */
juce::String shown (const juce::String& name);

/** A file's full path as our messages show it. */
juce::String shownPath (const juce::File& file);

/** A command-line error that points the user to --help. */
juce::Result refuse (const juce::String& message);

/** One word of a command line, with the word after it when it is an option that takes one. */
struct CommandLineWord
{
    juce::String argument, value;
    bool takesValue = false;
};

/** The command line as words, or showHelp or showVersion set at a request for the help or the
    version, which wins over whatever follows it. Refuses an option of withValues that comes last. */
juce::Result readWords (const juce::StringArray& arguments, const juce::StringArray& withValues,
                        std::vector<CommandLineWord>& words, bool& showHelp, bool& showVersion);

/** The answer to --version: the product's name and version, as the build states them. */
juce::String versionText();

/** The value of a word as an integer from lowest to highest, or a refusal that names the range. */
juce::Result takeWholeNumber (const CommandLineWord& word, int lowest, int highest, int& result);

/** A word that is not one of the tool's options: a file name is kept in paths; an unknown option
    or an empty name is refused. */
juce::Result takeFileName (const juce::String& argument, juce::StringArray& paths);
} // namespace commandline
