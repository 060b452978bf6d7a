// The standalone's settings file on Windows: where the framework keeps it there, the check before
// the framework reads it, through the system's own file calls, and the move aside, under a folder
// whose name the system's narrow code page cannot say.

#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::File scratchFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (juce::String (juce::CharPointer_UTF8 ("zarv-einstellungen-\xc3\xa4\xe3\x83\x89-")) +
                       juce::Uuid().toString());
}
} // namespace

TEST (StandaloneSettingsOnWindows, LiveInTheUsersApplicationData)
{
    const auto file = standalone::settingsOptions ("Zarv").getDefaultFile();
    EXPECT_EQ (file.getFileName(), "Zarv.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Zarv");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

TEST (StandaloneSettingsOnWindows, AreCheckedAndMovedAsideThroughTheSystemsCalls)
{
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* fault; // a part of the fault given, or nullptr when the file may be read
    } cases[] = {
        { "no file at all", [] (const juce::File&) {}, nullptr },
        { "the framework's own",
          [] (const juce::File& f)
          { f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"); },
          nullptr },
        { "a directory", [] (const juce::File& f) { f.createDirectory(); }, "is not a regular file" },
        { "too large",
          [] (const juce::File& f)
          { f.replaceWithText (juce::String::repeatedString ("x", (int) standalone::maxSettingsBytes + 1)); },
          "a settings file may have" },
        { "not XML", [] (const juce::File& f) { f.replaceWithText ("garbage\n"); },
          "is not a well-formed XML document" },
    };

    for (const auto& c : cases)
    {
        const auto folder = scratchFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto file = folder.getChildFile ("Zarv.settings");
        c.make (file);

        const auto fault = standalone::readSettings (file).fault;
        if (c.fault == nullptr)
            EXPECT_TRUE (fault.isEmpty()) << c.name << ": " << fault;
        else
        {
            EXPECT_TRUE (fault.contains (c.fault)) << c.name << ": \"" << fault << "\"";
            juce::File keptAs;
            EXPECT_TRUE (standalone::moveAside (file, keptAs).wasOk()) << c.name;
            EXPECT_FALSE (file.exists()) << c.name;
            EXPECT_TRUE (keptAs.exists()) << c.name;
            EXPECT_TRUE (keptAs.getFileName().startsWith ("Zarv.settings.refused-")) << c.name;
        }
        folder.deleteRecursively();
    }
}
