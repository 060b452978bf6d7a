#include "SettingsFile.h"

#include "SavedStateReader.h"
#include "SettingsFileAccess.h"

#include <cstring>

namespace standalone
{
namespace
{
constexpr const char* stateKey = "filterState"; // the framework's key for the processor's state

/** The file's bytes, read without blocking on anything that is not a regular file; the failure
    names what is wrong. */
juce::Result readBounded (const juce::File& file, std::string& bytes)
{
    juce::int64 sizeBytes = 0;
    if (const auto read = readRegularFile (file, maxSettingsBytes, bytes, sizeBytes); read.failed())
        return read;
    if (sizeBytes > maxSettingsBytes)
        return juce::Result::fail ("holds " + juce::String (sizeBytes) + " bytes, more than the " +
                                   juce::String (maxSettingsBytes) + " a settings file may have");
    if ((juce::int64) bytes.size() > maxSettingsBytes)
        return juce::Result::fail ("grew past " + juce::String (maxSettingsBytes) + " bytes as it was read");
    return juce::Result::ok();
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
    options.folderName = settingsFolderName();
    return options;
}

juce::String settingsFault (const juce::File& settings, const juce::PropertiesFile::Options& options)
{
    // Not there at all (a first start) is fine.
    if (nothingAt (settings))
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

    return renameEntry (settings, keptAs);
}
} // namespace standalone
