/*
 * Turns command-line text into words, numbers and paths, and builds the messages that refuse it.
 * readWords pairs options with their values; takeWholeNumber and takeFileName then check one word
 * each and hand any refusal back as a juce::Result. Numbers pass two gates: a strict check of the
 * whole text's form, then the C library's conversion with its range checked. No state is kept
 * between calls.
 */
#include "CommandLineParts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace commandline
{
namespace
{
// Compares directly because std::isdigit is undefined for negative chars, which the bytes of
// non-ASCII UTF-8 text can be.
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** Skips the digits at `at`: how many there were. */
int skipDigits (const std::string& text, size_t& at)
{
    const auto start = at;
    while (at < text.size() && isDigit (text[at]))
        ++at;
    return (int) (at - start);
}

void skipSign (const std::string& text, size_t& at)
{
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
}

/** Digits with a point and an exponent as people write them ("-1", "62.5", "1e2"): not the hex
    floats, infinities, NaNs or spaces that the C library's conversion takes as well. */
bool isDecimalNumber (const std::string& text)
{
    size_t at = 0;
    skipSign (text, at);
    auto digits = skipDigits (text, at);
    // Digits on either side of the point count together, so "5." and ".5" pass but "." fails.
    if (at < text.size() && text[at] == '.')
        digits += skipDigits (text, ++at);
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        skipSign (text, ++at);
        if (skipDigits (text, at) == 0)
            return false;
    }
    return at == text.size();
}

bool isWholeNumber (const std::string& text)
{
    size_t at = 0;
    skipSign (text, at);
    return skipDigits (text, at) > 0 && at == text.size();
}
} // namespace

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (! isDecimalNumber (utf8))
        return {};

    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    // "1e999" has a valid form but converts to infinity, so it is refused here. strtod follows the
    // locale's decimal point, and the end check catches a conversion that stops early.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return {};
    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text, long long lowest, long long highest)
{
    const auto utf8 = text.toStdString();
    if (! isWholeNumber (utf8))
        return {};

    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old error would refuse a
    // good number.
    errno = 0;
    const auto value = std::strtoll (utf8.c_str(), &end, 10);
    if (errno != 0 || end != utf8.c_str() + utf8.size() || value < lowest || value > highest)
        return {};
    // The cast keeps the value only when the caller's bounds fit in an int, as takeWholeNumber's
    // do.
    return (int) value;
}

juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String shown (const juce::String& name)
{
    juce::String text;
    for (const auto character : name)
    {
        // Backslashes pass unchanged, so the result is for display and cannot be turned back into
        // the name.
        if (character == '\n')
            text << "\\n";
        else if (character == '\t')
            text << "\\t";
        else if (character == '\r')
            text << "\\r";
        else if (character < 0x20 || (character >= 0x7f && character < 0xa0))
            text << "\\x" << juce::String::toHexString ((int) character).paddedLeft ('0', 2);
        else
            text << juce::String::charToString (character);
    }
    return text;
}

juce::String shownPath (const juce::File& file)
{
    return shown (file.getFullPathName());
}

juce::Result refuse (const juce::String& message)
{
    return juce::Result::fail (message + " (see --help)");
}

juce::Result readWords (const juce::StringArray& arguments, const juce::StringArray& withValues,
                        std::vector<CommandLineWord>& words, bool& showHelp, bool& showVersion)
{
    // The two flags are only ever set here, so the caller must start them as false.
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

        // Taking the value here moves past it, so a "--help" straight after such an option is its
        // value, not a request.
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

    // Written only on success, so a refusal leaves the caller's earlier value in place.
    result = *number;
    return juce::Result::ok();
}

juce::Result takeFileName (const juce::String& argument, juce::StringArray& paths)
{
    // A lone "-" is kept as a file name.
    if (argument.length() > 1 && argument.startsWithChar ('-'))
        return refuse ("unknown option \"" + argument + "\"");
    if (argument.isEmpty())
        return refuse ("an empty file name");
    paths.add (argument);
    return juce::Result::ok();
}
} // namespace commandline
