#include "CommandLineParts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace commandline
{
std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return {};

    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return {};
    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text, long long lowest, long long highest)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return {};

    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoll (utf8.c_str(), &end, 10);
    if (errno != 0 || end != utf8.c_str() + utf8.size() || value < lowest || value > highest)
        return {};
    return (int) value;
}

juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::Result refuse (const juce::String& message)
{
    return juce::Result::fail (message + " (see --help)");
}

juce::Result readWords (const juce::StringArray& arguments, const juce::StringArray& withValues,
                        std::vector<CommandLineWord>& words, bool& showHelp, bool& showVersion)
{
    words.clear();

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--help" || arguments[i] == "-h" || arguments[i] == "--version")
        {
            (arguments[i] == "--version" ? showVersion : showHelp) = true;
            words.clear();
            return juce::Result::ok();
        }

        CommandLineWord word;
        word.argument = arguments[i];
        word.takesValue = withValues.contains (word.argument);

        if (word.takesValue && i + 1 >= arguments.size())
            return refuse (word.argument + " needs a value");

        if (word.takesValue)
            word.value = arguments[++i];

        words.push_back (word);
    }

    return juce::Result::ok();
}

juce::String versionText()
{
    return ZARV_VERSION_TEXT;
}

juce::Result takeWholeNumber (const CommandLineWord& word, int lowest, int highest, int& result)
{
    const auto number = parseWholeNumber (word.value, lowest, highest);

    if (! number)
        return refuse (word.argument + " takes a whole number from " + juce::String (lowest) + " to " +
                       juce::String (highest) + ", not \"" + word.value + "\"");

    result = *number;
    return juce::Result::ok();
}

juce::Result takeFileName (const juce::String& argument, juce::StringArray& paths)
{
    if (argument.length() > 1 && argument.startsWithChar ('-'))
        return refuse ("unknown option \"" + argument + "\"");
    if (argument.isEmpty())
        return refuse ("an empty file name");
    paths.add (argument);
    return juce::Result::ok();
}
} // namespace commandline
