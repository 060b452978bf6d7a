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

/** The largest processor state taken: ours is a few hundred bytes. */
constexpr int maxStateBytes = 1 << 16;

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

/** The framework's state text, "SIZE.CHARS" in its own 64 characters, decoded as the framework
    decodes it (six bits a character, lowest first), with SIZE checked before anything is made. */
juce::Result decodeStateText (const juce::String& text, juce::MemoryBlock& state)
{
    static constexpr const char* alphabet =
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    const auto dot = text.indexOfChar ('.');
    const auto size = text.substring (0, dot), chars = text.substring (dot + 1);
    if (size.isEmpty() || ! size.containsOnly ("0123456789"))
        return juce::Result::fail ("its size, \"" + size.substring (0, 20) + "\", is not a plain number");

    const auto bytes = size.length() > 9 ? juce::int64 { maxStateBytes } + 1 : size.getLargeIntValue();
    if (bytes > maxStateBytes)
        return juce::Result::fail ("its size, " + size.substring (0, 20) +
                                   " bytes, is larger than any state Zarv writes");
    if (bytes * 8 > (juce::int64) chars.length() * 6)
        return juce::Result::fail ("its size, " + size + " bytes, is more than its " +
                                   juce::String (chars.length()) + " characters hold");

    state.setSize ((size_t) bytes, true);
    auto* data = static_cast<unsigned char*> (state.getData());
    size_t bit = 0;
    for (const auto c : chars)
    {
        const auto* found = c > 0 && c < 128 ? std::strchr (alphabet, (int) c) : nullptr;
        if (found == nullptr)
            return juce::Result::fail ("it holds a character that is not of its code");
        for (int b = 0; b < 6; ++b, ++bit)
            if ((((found - alphabet) >> b) & 1) != 0 && bit / 8 < (size_t) bytes)
                data[bit / 8] |= (unsigned char) (1u << (bit % 8));
    }
    return juce::Result::ok();
}

/** Whether the processor takes the state the settings hold, as the framework would hand it over. */
juce::Result checkState (const juce::String& text)
{
    // The framework hands nothing over for a text without a size, or for an empty state.
    if (! text.containsChar ('.'))
        return juce::Result::ok();

    juce::MemoryBlock state;
    if (const auto decoded = decodeStateText (text, state); decoded.failed())
        return juce::Result::fail ("holds a processor state that cannot be read: " +
                                   decoded.getErrorMessage());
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
