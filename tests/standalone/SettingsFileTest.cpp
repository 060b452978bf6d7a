/*
 * Checks how the standalone's settings file is read, moved aside and saved. `readSettings` returns
 * the values together with a fault, which is empty when the framework may take the file;
 * `moveAside` renames a refused file; `SettingsFileStore` starts from values already checked and
 * writes them back. The tests are driven largely by two tables whose entries build a file or path
 * in a scratch folder and name a part of the expected message, or nullptr for success. Later tests
 * cover a file swapped after the check, saves through symbolic links, and a save that runs out of
 * room.
 */
#include "SettingsFile.h"
#include "FileLimits.h"
#include "SettingsFileStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A saved state in the form the processor writes it, as the framework's text. */
juce::String stateText()
{
    // The result is the framework's own base64 form: the number of bytes in decimal, a dot, then
    // six bits a character. The table's damaged states, such as "-1.AAAA", imitate this form.
    juce::XmlElement state ("STATE");
    state.setAttribute ("partLevelDb", -18.5);
    state.setAttribute ("partSeconds", 4.0);
    auto* parameter = state.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "zarv");
    parameter->setAttribute ("value", 60.0);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob.toBase64Encoding();
}

// The value goes into the attribute as it stands, so callers must escape markup themselves, as
// "&lt;a&gt;" does. A device set-up entry is always included, so the name "audioSetup" gives the
// file two entries of that name.
juce::String settingsHolding (const juce::String& name, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
           "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n"
           "  <VALUE name=\"" +
           name + "\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
}

// PROPERTIES counts as the first level, hence one <a> fewer than the levels asked for: nested (3)
// is PROPERTIES around two nested <a> elements. That lets the table test the exact limit and one
// level beyond it.
juce::String nested (int levels)
{
    return "<PROPERTIES>" + juce::String ("<a>").repeatedString ("<a>", levels - 1) +
           juce::String ("</a>").repeatedString ("</a>", levels - 1) + "</PROPERTIES>";
}

/** Text nested the given number of levels deep, unclosed, as the framework's parser would recurse
    into it before it saw anything wrong. */
juce::String deep (const juce::String& open, int levels = 60000)
{
    return juce::String::repeatedString (open, levels);
}

// Must stay above the table of cases, which joins it into texts while it is being built: globals
// in one file are initialised in the order they are written.
const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct Case
{
    const char* name;
    std::function<void (const juce::File&)> make; // makes the settings file
    const char* fault; // a part of the fault given, or nullptr when the file may be read
};

// Written as UTF-8 without a byte-order mark and with plain newlines, so the file holds just the
// bytes of the text. A failed ASSERT leaves this function but not its caller.
void write (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

// The content is captured by value, because the table is built at start-up and the function runs
// later, when the argument is long gone.
std::function<void (const juce::File&)> text (juce::String content)
{
    return [content] (const juce::File& file) { write (file, content); };
}

std::function<void (const juce::File&)> state (juce::String value)
{
    return text (settingsHolding ("filterState", value));
}

// The sizes of the states follow from six bits a character. "AAAA" holds 24 bits, which is 3
// bytes, so a size of 100 cannot be true. In "3.AA*A" three usable characters give 18 bits, too
// few for 3 bytes. "4.ABCDEF" has 36 bits, enough for its 4 bytes, so it passes the size check and
// it is the processor that refuses it. The same bad size under "FilterState" does no harm, since
// keys are told apart by case.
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
    { "a byte-order mark, as the framework reads it",
      text (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + settingsHolding ("windowX", "12")),
      nullptr },
    { "deep nesting in the text of the device set-up, which the framework parses again",
      text (settingsHolding ("audioSetup", deep ("&lt;a&gt;"))),
      "\"audioSetup\", that the framework would read" },
    { "the device set-up as text, nested as deep as taken",
      text (settingsHolding ("audioSetup", deep ("&lt;a&gt;", standalone::maxSettingsDepth) +
                                               deep ("&lt;/a&gt;", standalone::maxSettingsDepth))),
      nullptr },
    { "deep nesting behind a quote in a comment in a tag",
      text (header + "<PROPERTIES <!-- \" -->>" + deep ("<a>") + "<!-- \" --></PROPERTIES>\n"),
      "not a well-formed" },
    { "deep nesting behind a stray quote in a tag",
      text (header + "<PROPERTIES><b/\">" + deep ("<a>") + "\"></PROPERTIES>\n"), "not a well-formed" },
    { "an element after text in a value, which the framework's writer cannot put on one line",
      text ("<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>"), "element after text" },
    { "an element cut off", text ("<PROPERTIES><VALUE name=\"a\" val=\"b"),
      "not a well-formed XML document" },
    { "a DOCTYPE with entities",
      text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES><VALUE name=\"x\" "
            "val=\"&a;\"/></PROPERTIES>"),
      "XML declaration" },
    { "tags in another case, as the framework takes them",
      text ("<properties><Value name=\"windowX\" val=\"12\"/></properties>"), nullptr },
    { "not XML", text ("garbage\n"), "is not a well-formed XML document" },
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
    const auto folder = juce::File::createTempFile ("zarv-settings-test");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Zarv.settings");
        c.make (file);
        // The fault is compared by a part of its text, so a file refused for the wrong reason
        // fails too.
        const auto fault = standalone::readSettings (file).fault;
        if (c.fault == nullptr)
            EXPECT_TRUE (fault.isEmpty()) << c.name << ": " << fault;
        else
            EXPECT_TRUE (fault.contains (c.fault)) << c.name << ": \"" << fault << "\"";
        // A case may leave a FIFO or a directory under the settings file's name, so the folder is
        // emptied and made anew before the next one. If that fails the test stops, as later cases
        // would meet the wrong file.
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
    // The second argument receives the new path. The refused file stays in the same folder with
    // its bytes unchanged, so its owner can still get at it.
    ASSERT_TRUE (standalone::moveAside (file, first).wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (first.getFileName().startsWith ("Zarv.settings.refused-")) << first.getFileName();
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_EQ (first.loadFileAsString(), "garbage\n");

    // A FIFO is moved without being opened, and an earlier refused file is not overwritten.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (standalone::moveAside (file, second).wasOk());
    EXPECT_NE (second, first);
    // stat looks at the file without opening it. Opening a FIFO to read would wait for a writer.
    struct stat status = {};
    ASSERT_EQ (stat (second.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (first.loadFileAsString(), "garbage\n");
    folder.deleteRecursively();
}

TEST (StandaloneSettings, GiveTheValuesAsTheFrameworkReadsThemFromTheBytesRead)
{
    const auto folder = juce::File::createTempFile ("zarv-settings-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Zarv.settings");
    write (file, settingsHolding ("filterState", stateText()));

    const auto checked = standalone::readSettings (file);
    ASSERT_TRUE (checked.fault.isEmpty()) << checked.fault;
    // The framework's own reader loads the same file and serves as the measure: the checked
    // reading must give equal names and values, not merely accept the file.
    juce::PropertiesFile framework (file, standalone::settingsOptions ("Zarv"));
    EXPECT_EQ (checked.values, framework.getAllProperties());

    // A file swapped in once it is read is not read: the settings are those of the bytes checked,
    // and the next save replaces the file swapped in.
    write (file, header + "<PROPERTIES <!-- \" -->>" + deep ("<a>") + "<!-- \" --></PROPERTIES>\n");
    // The store is given the values, so it has no need to read the path, where a file that
    // `readSettings` refuses now lies.
    standalone::SettingsFileStore store (file, checked.values);
    EXPECT_EQ (store.getValue ("filterState"), stateText());
    // A change is needed for saveIfNeeded to have something to write. Reading the file back
    // without a fault then shows that the swapped file is gone.
    store.setValue ("windowX", 12);
    ASSERT_TRUE (store.saveIfNeeded().wasOk());
    const auto saved = standalone::readSettings (file);
    EXPECT_TRUE (saved.fault.isEmpty()) << saved.fault;
    EXPECT_EQ (saved.values["filterState"], stateText());
    EXPECT_EQ (saved.values["windowX"], "12");
    folder.deleteRecursively();
}

namespace
{
/** A place where a save is made: the path the application saves to, and the file that must end up
    with the settings. */
struct SaveCase
{
    const char* name;
    // Runs before the save and may also create folders, links or an older settings file.
    std::function<juce::File (const juce::File& folder)> make; // gives the path saved to
    const char* failure; // a part of the failure given, or nullptr when the save must succeed
};

// The target is stored as given and need not exist; a relative one is resolved from the link's own
// folder. EXPECT is used because ASSERT cannot stand in a function that returns a value.
juce::File linkTo (const juce::File& link, const juce::String& target)
{
    EXPECT_EQ (symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    return link;
}

// lstat reports on the link itself, where stat would follow it to the target. A path that does not
// exist counts as no link.
bool isLink (const juce::File& file)
{
    struct stat status = {};
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISLNK (status.st_mode);
}

// Plain ASCII, so its length in characters is also its size in bytes, which the full-disk test
// uses as its limit.
const juce::String before = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                            "  <VALUE name=\"windowX\" val=\"1\"/>\n</PROPERTIES>\n";

// The link cases differ in what the link leads to: a file, another link, a name with no file yet,
// or the link itself. In the locked folder the mode 0555 forbids new entries, so a new file cannot
// be made beside the old one.
const SaveCase saveCases[] = {
    { "a first save, in a folder not made yet",
      [] (const juce::File& folder) { return folder.getChildFile ("config/Zarv.settings"); }, nullptr },
    { "a file replaced",
      [] (const juce::File& folder)
      {
          write (folder.getChildFile ("Zarv.settings"), before);
          return folder.getChildFile ("Zarv.settings");
      },
      nullptr },
    { "a symbolic link to a file in another folder",
      [] (const juce::File& folder)
      {
          write (folder.getChildFile ("dotfiles/Zarv.settings"), before);
          return linkTo (folder.getChildFile ("Zarv.settings"), "dotfiles/Zarv.settings");
      },
      nullptr },
    { "a link to a link",
      [] (const juce::File& folder)
      {
          write (folder.getChildFile ("dotfiles/Zarv.settings"), before);
          linkTo (folder.getChildFile ("middle"),
                  folder.getChildFile ("dotfiles/Zarv.settings").getFullPathName());
          return linkTo (folder.getChildFile ("Zarv.settings"), "middle");
      },
      nullptr },
    { "a link to where the file will be",
      [] (const juce::File& folder)
      {
          EXPECT_TRUE (folder.getChildFile ("dotfiles").createDirectory());
          return linkTo (folder.getChildFile ("Zarv.settings"), "dotfiles/Zarv.settings");
      },
      nullptr },
    { "a read-only folder",
      [] (const juce::File& folder)
      {
          write (folder.getChildFile ("locked/Zarv.settings"), before);
          EXPECT_EQ (chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0555), 0);
          return folder.getChildFile ("locked/Zarv.settings");
      },
      "Permission denied" },
    { "a link that leads round in a loop",
      [] (const juce::File& folder)
      { return linkTo (folder.getChildFile ("Zarv.settings"), "Zarv.settings"); },
      "Too many levels of symbolic links" },
};

/** The file a save at the path must leave the settings in. */
juce::File savedTo (const juce::File& path)
{
    // Follows two links, as many as the longest chain in the table: Zarv.settings to middle to
    // dotfiles/Zarv.settings. A path that is no link gives itself, so plain files pass through
    // unchanged. A case with a longer chain would need another step here.
    return path.getLinkedTarget().getLinkedTarget();
}
} // namespace

TEST (StandaloneSettings, AreSavedWholeThroughLinksOrNotAtAllWithTheReason)
{
    juce::StringPairArray values (false);
    values.set ("filterState", stateText());
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");

    for (const auto& c : saveCases)
    {
        const auto folder = juce::File::createTempFile ("zarv-settings-test");
        ASSERT_TRUE (folder.createDirectory());
        const auto path = c.make (folder);
        const auto target = savedTo (path);
        // Read before the save, so that a failed one can be compared with what was there.
        const auto oldText = target.existsAsFile() ? target.loadFileAsString() : juce::String();

        // Made after the case has set up its files. Without it root would write into the read-only
        // folder regardless of its mode, and the expected failure would not happen.
        const PermissionsApply permissions;
        standalone::SettingsFileStore store (path, values);
        store.setValue ("windowX", 12);
        juce::String told;
        // The callback must be told the same message as the caller gets; the failure branch
        // compares the two.
        store.onSaved = [&told] (const juce::Result& saved) { told = saved.getErrorMessage(); };
        const auto saved = store.saveIfNeeded();

        if (c.failure == nullptr)
        {
            EXPECT_TRUE (saved.wasOk()) << c.name << ": " << saved.getErrorMessage();
            const auto read = standalone::readSettings (path);
            EXPECT_TRUE (read.fault.isEmpty()) << c.name << ": " << read.fault;
            // Every value must come back, the change to windowX included.
            EXPECT_EQ (read.values, store.getAllProperties()) << c.name;
            // Both sides are false for a plain file and true for a link, so the save must have
            // written to the link's target and left the link in place.
            EXPECT_EQ (isLink (path), path != target) << c.name << ": the link was replaced";
        }
        else
        {
            EXPECT_TRUE (saved.failed()) << c.name;
            // For the locked folder the message reads "the settings file", the full path, then
            // "cannot be saved (Permission denied)". It names the path asked for, not the link's
            // target.
            EXPECT_TRUE (saved.getErrorMessage().contains ("the settings file " + path.getFullPathName() +
                                                           " cannot be saved (" + c.failure + ")"))
                << c.name << ": " << saved.getErrorMessage();
            EXPECT_EQ (told, saved.getErrorMessage()) << c.name;
            // The looping link has no old file to compare, so its text is empty and the check is
            // skipped.
            if (oldText.isNotEmpty())
            {
                EXPECT_EQ (target.loadFileAsString(), oldText) << c.name << ": the old file was not kept";
            }
        }
        // Searches subfolders too, because with a link the file is written in another folder than
        // the path's. Nothing ending in .saving may remain after success or failure.
        juce::Array<juce::File> left;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, true, "*.saving", juce::File::findFiles))
            left.add (entry.getFile());
        EXPECT_TRUE (left.isEmpty()) << c.name << ": left " << left[0].getFullPathName();

        // Entries cannot be deleted from a folder without write permission, so the mode is
        // restored first. In the other cases there is no such folder; the call fails and its
        // result is ignored.
        chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
}

TEST (StandaloneSettings, KeepTheOldFileAndItsModeWhenTheDiskIsFull)
{
    const auto folder = juce::File::createTempFile ("zarv-settings-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Zarv.settings");
    write (file, before);
    // Readable by the owner alone, a mode that a newly created file would not normally get, so
    // keeping it has to be deliberate.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0);

    standalone::SettingsFileStore store (file, standalone::readSettings (file).values);
    store.setValue ("filterState", stateText());
    {
        // The limit is the size of the old file. With the state added the new text is longer, so
        // writing it fails part of the way with "File too large". The block ends the limit before
        // the second save.
        const FilesNoLargerThan full ((juce::int64) before.length());
        const auto saved = store.saveIfNeeded();
        EXPECT_TRUE (saved.getErrorMessage().contains ("cannot be saved (File too large)"))
            << saved.getErrorMessage();
    }
    EXPECT_EQ (file.loadFileAsString(), before);
    // The one entry allowed is the settings file itself.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "a temporary was left";

    // The changes are saved once there is room, with the file's own mode.
    ASSERT_TRUE (store.saveIfNeeded().wasOk());
    // The failed save must not have marked the change as stored, or the second call would have
    // found nothing to write.
    EXPECT_EQ (standalone::readSettings (file).values["filterState"], stateText());
    struct stat status = {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &status), 0);
    // The mask drops the file type and keeps the permission bits, which must still be 0600
    // although the content was replaced.
    EXPECT_EQ (status.st_mode & 07777, 0600u);
    folder.deleteRecursively();
}
