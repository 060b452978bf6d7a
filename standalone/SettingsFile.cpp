#include "SettingsFile.h"

#include "SavedStateReader.h"
#include "SettingsFileAccess.h"
#include "SettingsFileXml.h"

namespace standalone
{
namespace
{
// The framework's names in a settings file, and its key for the processor's state.
constexpr const char* documentTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* textAttribute = "val";
constexpr const char* stateKey = "filterState";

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

/** Whether the element has the tag, in any case, as the framework's reader takes it (its own test
    of the tag asserts that the case matches, too). */
bool hasTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

/** The value as the framework reads an element: its own writing of it, on one line. */
juce::String asText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Whether the framework can write the element on one line, as it does to read a value: its
    writer breaks the line before an element that follows text, with no line break to write (and
    crashes). */
bool writableOnOneLine (const juce::XmlElement& element)
{
    auto afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || ! writableOnOneLine (*child))
            return false;
    }
    return true;
}

/** The value as an element when it is XML that may be read and written on one line, or nothing. */
std::unique_ptr<juce::XmlElement> asElement (const juce::String& text)
{
    if (! text.containsChar ('<'))
        return nullptr;
    juce::String fault;
    const auto bytes = text.toStdString();
    auto element = parseBoundedXml (bytes.data(), bytes.size(), maxSettingsDepth, fault);
    return element != nullptr && writableOnOneLine (*element) ? std::move (element) : nullptr;
}

/** Whether the framework may parse the value as XML (it does for the device set-up), and if it
    must, the value in the framework's own writing. Its parser cannot nest deeper than the '<' a
    text holds; a text with more must be XML of a bounded depth. */
juce::Result safeForTheFramework (juce::String& text)
{
    if (text.length() - text.removeCharacters ("<").length() <= maxSettingsDepth)
        return juce::Result::ok();
    if (const auto element = asElement (text))
    {
        text = asText (*element);
        return juce::Result::ok();
    }
    return juce::Result::fail ("the framework would read as XML nested deeper than " +
                               juce::String (maxSettingsDepth) + " levels or not well-formed");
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

CheckedSettings readSettings (const juce::File& settings)
{
    // Not there at all (a first start) holds nothing.
    if (nothingAt (settings))
        return {};

    std::string bytes;
    if (const auto read = readBounded (settings, bytes); read.failed())
        return { read.getErrorMessage(), {} };
    return checkSettings (bytes);
}

CheckedSettings checkSettings (const std::string& bytes)
{
    const auto refused = [] (const juce::String& fault) { return CheckedSettings { fault, {} }; };

    juce::String fault;
    const auto document = parseBoundedXml (bytes.data(), bytes.size(), maxSettingsDepth, fault);
    if (document == nullptr)
        return refused (fault);
    if (! hasTag (*document, documentTag))
        return refused ("is not a settings file (an XML document of PROPERTIES)");

    // The values as the framework's reader takes them from the document.
    CheckedSettings checked;
    for (auto* value : document->getChildIterator())
    {
        if (! hasTag (*value, valueTag))
            continue;
        const auto name = value->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* element = value->getFirstChildElement();
        if (element != nullptr && ! writableOnOneLine (*element))
            return refused ("holds a value, \"" + name.substring (0, 40) +
                            "\", with an element after text, which the framework cannot read");
        auto text = element != nullptr ? asText (*element) : value->getStringAttribute (textAttribute);
        if (const auto safe = safeForTheFramework (text); safe.failed())
            return refused ("holds a value, \"" + name.substring (0, 40) + "\", that " +
                            safe.getErrorMessage());
        checked.values.set (name, text);
    }

    if (const auto state = checkState (checked.values[stateKey]); state.failed())
        return refused (state.getErrorMessage());
    return checked;
}

std::string settingsText (const juce::StringPairArray& values)
{
    juce::XmlElement document (documentTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, values.getAllKeys()[i]);
        const auto& text = values.getAllValues()[i];
        if (auto element = asElement (text))
            value->addChildElement (element.release());
        else
            value->setAttribute (textAttribute, text);
    }
    return document.toString().toStdString();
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
