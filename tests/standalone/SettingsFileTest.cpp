/*
 * Checks two functions on real files in a temporary folder: settingsFault, which gives an empty
 * text for a settings file that may be read and a reason otherwise, and moveAside, which renames a
 * file and hands back its new path. The first test walks a table whose entries each make one file
 * and name the fault expected; the second moves a text file and then a FIFO away from the same
 * path.
 */
#include "SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** A saved state in the form the processor writes it, as the framework's text. */
juce::String stateText()
{
    juce::XmlElement state ("STATE");
    state.setAttribute ("partLevelDb", -18.5);
    state.setAttribute ("partSeconds", 4.0);
    auto* parameter = state.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "zarv");
    parameter->setAttribute ("value", 60.0);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    // The text is the number of bytes, a dot and then characters of six bits each, the form that
    // the broken states in the table imitate.
    return blob.toBase64Encoding();
}

// The value goes in as it stands, so it must hold nothing that XML needs escaped.
juce::String settingsHolding (const juce::String& name, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
           "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n"
           "  <VALUE name=\"" +
           name + "\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
}

// The root counts as a level: nested (3) holds two a elements, one inside the other.
juce::String nested (int levels)
{
    return "<PROPERTIES>" + juce::String ("<a>").repeatedString ("<a>", levels - 1) +
           juce::String ("</a>").repeatedString ("</a>", levels - 1) + "</PROPERTIES>";
}

struct Case
{
    const char* name;
    std::function<void (const juce::File&)> make; // makes the settings file
    const char* fault; // a part of the fault given, or nullptr when the file may be read
};

// Returns void because a failing ASSERT_TRUE leaves its function with a plain return.
void write (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

std::function<void (const juce::File&)> text (juce::String content)
{
    // Captured by value: the table is built before main runs, and the file is written only when
    // the test calls make.
    return [content] (const juce::File& file) { write (file, content); };
}

std::function<void (const juce::File&)> state (juce::String value)
{
    return text (settingsHolding ("filterState", value));
}

// A size must fit the characters after the dot. Four carry 24 bits, so "100.AAAA" has 3 bytes of
// its 100; "3.AA*A" has three good ones, 18 bits, enough for 2 bytes. "4.ABCDEF" carries 36 bits
// and does hold 4 bytes, so it gets as far as the check of the state itself. The last entry
// differs from the key in use only by its capital F, and is accepted.
const Case cases[] = {
    { "no file at all", [] (const juce::File&) {}, nullptr },
    { "the framework's own, with a state", state (stateText()), nullptr },
    { "no state", text (settingsHolding ("windowX", "12")), nullptr },
    { "an empty state", state ({}), nullptr },
    { "a state text without a size", state ("AAAA"), nullptr },
    { "a state of no bytes", state ("0."), nullptr },
    { "the deepest nesting taken", text (nested (standalone::maxSettingsDepth)), nullptr },
    { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); },
      "is not a regular file" },
    { "a directory", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); },
      "is not a regular file" },
    { "too large", text (settingsHolding ("pad", juce::String::repeatedString ("x", 1 << 20))),
      "a settings file may have" },
    { "40,000 nested elements", text (nested (40000)), "deeper than 32" },
    { "one level too deep", text (nested (standalone::maxSettingsDepth + 1)), "deeper than 32" },
    { "an element cut off", text ("<PROPERTIES><VALUE name=\"a\" val=\"b"), "not a complete XML document" },
    { "a DOCTYPE with entities",
      text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES><VALUE name=\"x\" "
            "val=\"&a;\"/></PROPERTIES>"),
      "XML declaration" },
    { "not XML", text ("garbage\n"), "is not a settings file" },
    { "another document", text ("<SETTINGS/>"), "is not a settings file" },
    { "a negative size", state ("-1.AAAA"), "\"-1\", is not a number of bytes its text holds" },
    { "a size beyond any state", state ("4000000000.AAAA"), "is not a number of bytes its text holds" },
    { "a size the text cannot hold", state ("100.AAAA"), "is not a number of bytes its text holds" },
    { "a character not of the code, the rest too short", state ("3.AA*A"), "is not a number of bytes" },
    { "a state the processor refuses", state ("4.ABCDEF"), "that Zarv refuses" },
    { "a hostile state under a key the framework does not read",
      text (settingsHolding ("FilterState", "-1.AAAA")), nullptr },
};
} // namespace

TEST (StandaloneSettings, AreReadOnlyWhenTheFrameworkCanTakeThem)
{
    const auto options = standalone::settingsOptions ("Zarv");
    const auto folder = juce::File::createTempFile ("zarv-settings-test");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Zarv.settings");
        c.make (file);
        const auto fault = standalone::settingsFault (file, options);
        if (c.fault == nullptr)
            EXPECT_TRUE (fault.isEmpty()) << c.name << ": " << fault;
        else
            EXPECT_TRUE (fault.contains (c.fault)) << c.name << ": \"" << fault << "\"";
        // The next case uses the same file name, and a FIFO or a directory left there would be in
        // its way.
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
    }
    folder.deleteRecursively();
}

TEST (StandaloneSettings, AreMovedAsideWhateverTheyAre)
{
    const auto folder = juce::File::createTempFile ("zarv-settings-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Zarv.settings");

    write (file, "garbage\n");
    juce::File first, second;
    ASSERT_TRUE (standalone::moveAside (file, first).wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (first.getFileName().startsWith ("Zarv.settings.refused-")) << first.getFileName();
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_EQ (first.loadFileAsString(), "garbage\n");

    // A FIFO is moved without being opened, and an earlier refused file is not overwritten.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    // The path is the one just vacated, so both files start from the same name and must end under
    // different ones.
    ASSERT_TRUE (standalone::moveAside (file, second).wasOk());
    EXPECT_NE (second, first);
    struct stat status = {};
    // stat tells the kind without opening the FIFO; reading it as text would wait for a writer.
    ASSERT_EQ (stat (second.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (first.loadFileAsString(), "garbage\n");
    folder.deleteRecursively();
}
