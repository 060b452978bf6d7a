#include "SettingsFile.h"

#include "SavedStateReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standalone
{
namespace
{
constexpr const char* stateKey = "filterState"; // the framework's key for the processor's state

/** The file's bytes, read without blocking on anything that is not a regular file; the failure
    names what is wrong. */
juce::Result readBounded (const juce::File& file, std::string& bytes)
{
    const auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail ("cannot be read (" + juce::String (strerror (errno)) + ")");

    struct stat status = {};
    auto result = juce::Result::ok();
    if (fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        result = juce::Result::fail ("is not a regular file");
    else if (status.st_size > maxSettingsBytes)
        result = juce::Result::fail ("holds " + juce::String ((juce::int64) status.st_size) +
                                     " bytes, more than the " + juce::String (maxSettingsBytes) +
                                     " a settings file may have");
    else
    {
        bytes.resize ((size_t) maxSettingsBytes + 1);
        size_t got = 0;
        while (got < bytes.size())
        {
            const auto n = read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t) n;
        }
        bytes.resize (got);
        if (got > (size_t) maxSettingsBytes)
            result =
                juce::Result::fail ("grew past " + juce::String (maxSettingsBytes) + " bytes as it was read");
    }
    close (fd);
    return result;
}

/** Skips from `from` to just past the first occurrence of `end`; false when there is none. */
bool skipPast (const std::string& text, size_t& from, const char* end)
{
    const auto found = text.find (end, from);
    if (found == std::string::npos)
        return false;
    from = found + std::strlen (end);
    return true;
}

/** Whether the elements of the XML text nest no deeper than the limit, without parsing it (the
    framework's parser recurses once per level). Declarations other than comments, character data
    and processing instructions (a DOCTYPE with its entities) are not taken: the framework writes
    none. */
juce::Result checkNesting (const std::string& text)
{
    int depth = 0;
    for (size_t i = text.find ('<'); i != std::string::npos; i = text.find ('<', i))
    {
        const auto at = [&] (const char* prefix)
        { return text.compare (i, std::strlen (prefix), prefix) == 0; };
        auto closed = true;

        if (at ("<!--"))
            closed = skipPast (text, i, "-->");
        else if (at ("<![CDATA["))
            closed = skipPast (text, i, "]]>");
        else if (at ("<?"))
            closed = skipPast (text, i, "?>");
        else if (at ("<!"))
            return juce::Result::fail ("holds an XML declaration that the framework does not write");
        else if (at ("</"))
        {
            --depth;
            closed = skipPast (text, i, ">");
        }
        else
        {
            // An element's start tag: its end, past any quoted attribute value.
            char quote = 0;
            size_t end = i + 1;
            for (; end < text.size() && (quote != 0 || text[end] != '>'); ++end)
                if (quote == 0 && (text[end] == '"' || text[end] == '\''))
                    quote = text[end];
                else if (text[end] == quote)
                    quote = 0;
            closed = end < text.size();
            if (closed && text[end - 1] != '/' && ++depth > maxSettingsDepth)
                return juce::Result::fail ("nests its elements deeper than " +
                                           juce::String (maxSettingsDepth) + " levels");
            i = end + 1;
        }

        if (! closed)
            return juce::Result::fail ("is not a complete XML document");
    }
    return juce::Result::ok();
}

/** Whether the processor takes the state the settings hold, as the framework would hand it over. */
juce::Result checkState (const juce::String& text)
{
    // The framework hands nothing over for a text without a size, or for an empty state.
    if (! text.containsChar ('.'))
        return juce::Result::ok();

    // The build's framework takes the size before the dot only when the text after it can fill
    // it, and the text is no longer than the bounded file.
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (text))
        return juce::Result::fail ("holds a processor state that cannot be read: its size, \"" +
                                   text.upToFirstOccurrenceOf (".", false, false).substring (0, 20) +
                                   "\", is not a number of bytes its text holds");
    if (state.isEmpty() || readSavedState (state.getData(), state.getSize()).has_value())
        return juce::Result::ok();
    return juce::Result::fail ("holds a processor state that Zarv refuses");
}
} // namespace

juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

juce::String settingsFault (const juce::File& settings, const juce::PropertiesFile::Options& options)
{
    // Not there at all (a first start) is fine; a link that leads nowhere is too, as the framework
    // sees no file either.
    struct stat status = {};
    if (stat (settings.getFullPathName().toRawUTF8(), &status) != 0 && errno == ENOENT)
        return {};

    std::string bytes;
    if (const auto read = readBounded (settings, bytes); read.failed())
        return read.getErrorMessage();
    if (const auto nesting = checkNesting (bytes); nesting.failed())
        return nesting.getErrorMessage();

    const auto document =
        juce::parseXMLIfTagMatches (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), "PROPERTIES");
    if (document == nullptr)
        return "is not a settings file (an XML document of PROPERTIES)";

    // The values as the framework's reader takes them, from the same checked bytes.
    juce::PropertySet values (options.ignoreCaseOfKeyNames);
    for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
        if (const auto name = value->getStringAttribute ("name"); name.isNotEmpty())
            values.setValue (name, value->getFirstChildElement() != nullptr
                                       ? value->getFirstChildElement()->toString (
                                             juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                       : value->getStringAttribute ("val"));

    if (const auto state = checkState (values.getValue (stateKey)); state.failed())
        return state.getErrorMessage();
    return {};
}

juce::Result moveAside (const juce::File& settings, juce::File& keptAs)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    keptAs = settings.getSiblingFile (settings.getFileName() + ".refused-" + stamp);
    for (int n = 2; keptAs.exists() || keptAs.isSymbolicLink(); ++n)
        keptAs =
            settings.getSiblingFile (settings.getFileName() + ".refused-" + stamp + "-" + juce::String (n));

    // A rename, which neither opens nor follows what it moves.
    if (std::rename (settings.getFullPathName().toRawUTF8(), keptAs.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (strerror (errno));
    return juce::Result::ok();
}
} // namespace standalone
