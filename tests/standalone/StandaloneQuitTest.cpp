/*
 * Starts the real standalone program as a child process on an X display, lets it come up, ends it
 * with a signal and judges it by its exit status, its stderr and the settings it leaves on disk. A
 * test first prepares the settings in a private home, then startAndQuit spawns, waits, signals and
 * reaps an Application, and the test reads the results back. The two processes share nothing but
 * the environment, the files under that home and the X server. The home must therefore exist
 * before any settings are touched or a child is spawned.
 */
#include "PrivateHome.h"
#include "SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Handed to posix_spawn, so the child inherits this process's variables as they stand at that
// moment: the HOME and XDG folders PrivateHome has set, and the JACK server name the last test
// sets.
extern char** environ;

namespace
{
/** The standalone application in a process of its own, as a session manager sees it, with what it
    writes on stderr kept in a file. */
class Application
{
public:
    /** Started as it is, or through a program that starts it (the arguments before its own). */
    explicit Application (const juce::File& errors, std::vector<const char*> through = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Descriptor 2 is stderr. O_TRUNC empties the file at each start, so it holds the output
        // of the latest run only, and a test must read it before starting the application again.
        posix_spawn_file_actions_addopen (&actions, 2, errors.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With no launcher the binary is both the path to run and argv[0]. With one, the launcher
        // comes first and the binary becomes its last argument. posix_spawn does not search PATH,
        // so a launcher needs its full path. The null pointer ends the argument list.
        through.push_back (ZARV_STANDALONE_BINARY);
        through.push_back (nullptr);
        // posix_spawn returns an error number and leaves the pid unspecified on failure, so the
        // pid is put back to -1 for started() and the destructor to recognise.
        if (posix_spawn (&pid, through.front(), &actions, nullptr, const_cast<char* const*> (through.data()),
                         environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Application()
    {
        // A child that outlived endWith, or was never asked to end, is killed and reaped here, so
        // no process outlasts its test. Once it has been reaped its pid may belong to another
        // process, which is why a finished one is not signalled.
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    // Must hold before endWith is called: kill with a pid of -1 would signal every process this
    // user may signal. It tells that the process was created, not that its window is up.
    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    /** Sends the signal and waits for the process to end; returns its wait status, or -1 when it
        did not end in time. */
    int endWith (int signalNumber)
    {
        ::kill (pid, signalNumber);
        // At most 200 polls 50 ms apart, so about 10 seconds. WNOHANG makes waitpid return 0 at
        // once while the child still runs, which leads to the sleep and the next poll.
        for (int waited = 0; waited < 200; ++waited)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                finished = true;
                return status;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return -1;
    }

private:
    pid_t pid = -1;
    bool finished = false;
};

/** The application's settings file, where it keeps the processor's state between runs. */
std::unique_ptr<juce::PropertiesFile> settings()
{
    // A new object at each call, which loads the file afresh, so a check made after a run sees
    // what the application wrote and not values cached earlier.
    return std::make_unique<juce::PropertiesFile> (standalone::settingsOptions ("Zarv"));
}

juce::File settingsFile()
{
    return standalone::settingsOptions ("Zarv").getDefaultFile();
}

std::unique_ptr<juce::XmlElement> savedState()
{
    // A value that is missing or does not decode gives nullptr, so callers test the pointer before
    // they look inside.
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings()->getValue ("filterState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::String savedControl()
{
    const auto state = savedState();
    // Without a state or a "zarv" parameter the result is an empty string, which reads as 0.0, so
    // a comparison with 60.0 fails instead of crashing.
    const auto* parameter = state != nullptr ? state->getChildByAttribute ("id", "zarv") : nullptr;
    return parameter != nullptr ? parameter->getStringAttribute ("value") : juce::String();
}

/** Runs the test with a home of its own, so that the user's settings are never touched. */
class StandaloneUnderSessionManager : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test's body from running, so home stays null only where
        // nothing uses it.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        home = std::make_unique<PrivateHome> ("zarv-standalone-test");
    }

    juce::File errors() const { return home->directory.getChildFile ("stderr.txt"); }

    /** Starts the application, lets it come up with its window and quits it as a session manager
        does; its wait status, or -1 when it did not quit. */
    int startAndQuit (int signalNumber = SIGTERM, std::vector<const char*> through = {},
                      const std::function<void (pid_t)>& whileUp = {}) const
    {
        // Local to the call: if endWith gives up after its limit, the destructor kills the process
        // as this function returns -1. A failed spawn gives -1 as well.
        Application application (errors(), std::move (through));
        if (! application.started())
            return -1;
        // A signal that arrived before the application had its handlers in place would end it by
        // the default action, and look like a quit that went wrong.
        std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // up, with its window shown
        // Runs in the test's own process, before the signal, while the application's window can
        // still be inspected.
        if (whileUp)
            whileUp (application.processId());
        return application.endWith (signalNumber);
    }

    // Held by pointer so that it can be made after the display check. Its destructor restores the
    // environment and deletes the folder, so each test starts with an empty home.
    std::unique_ptr<PrivateHome> home;
};

bool quitCleanly (int status)
{
    // -1 is startAndQuit's own answer, not a wait status. A real one needs the macros: on Linux,
    // exit code 1 arrives as 256.
    return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A window property of 32-bit items, as Xlib hands them over (in longs); empty when it is not set. */
std::vector<unsigned long> cardinals (Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The length counts 32-bit units, so up to 1,048,576 items are fetched, where a 128 by 128
    // icon takes 16,386. A property that is not set still returns Success, but with format 0, so
    // the format check is what leaves the result empty.
    if (XGetWindowProperty (display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                            &count, &left, &data) == Success &&
        format == 32 && data != nullptr)
    {
        const auto* values = reinterpret_cast<const unsigned long*> (data);
        items.assign (values, values + count);
    }
    // Outside the branch above, because Xlib may hand over a buffer even when the format is
    // another one or there are no items.
    if (data != nullptr)
        XFree (data);
    return items;
}

/** The icon that a top-level window of the process gives window managers (its width, its height,
    then its pixels); empty when it gives none. */
std::vector<unsigned long> windowManagerIconOf (pid_t process)
{
    auto* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    const auto iconAtom = XInternAtom (display, "_NET_WM_ICON", False);

    std::vector<unsigned long> icon;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    // Asks for the direct children of the root window only; windows nested deeper are not
    // searched.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        // A window matches when its pid property holds exactly one item, the process's pid. The
        // loop goes on past a matching window that has no icon, since a process may own several
        // top-level windows.
        for (unsigned int i = 0; i < count && icon.empty(); ++i)
            if (cardinals (display, children[i], pidAtom) ==
                std::vector<unsigned long> { (unsigned long) process })
                icon = cardinals (display, children[i], iconAtom);
        XFree (children);
    }
    XCloseDisplay (display);
    return icon;
}
} // namespace

TEST_F (StandaloneUnderSessionManager, QuitsOnTerminateInterruptAndHangUpKeepingTheState)
{
    // A state as another session left it, with the setting written as "60": the application
    // writes it back in its own form ("60.0") when it saves on the way out.
    juce::XmlElement seeded ("STATE");
    seeded.setAttribute ("partLevelDb", -18.5);
    seeded.setAttribute ("partSeconds", 4.0);
    auto* parameter = seeded.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "zarv");
    parameter->setAttribute ("value", "60");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (seeded, blob);
    const auto seed = blob.toBase64Encoding();

    // The seed is written again before each signal. Otherwise the second run would find the "60.0"
    // form left by the first, and the check that the value changed would pass without a save.
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        const auto name = strsignal (signalNumber);
        {
            // The scope destroys this object before the application starts, so two holders of the
            // settings never overlap.
            auto file = settings();
            file->setValue ("filterState", seed);
            ASSERT_TRUE (file->saveIfNeeded());
        }

        const auto status = startAndQuit (signalNumber);

        ASSERT_NE (status, -1) << name << ": the application did not quit";
        EXPECT_TRUE (WIFEXITED (status)) << name << ": killed by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0) << name << ": " << errors().loadFileAsString();
        EXPECT_NE (settings()->getValue ("filterState"), seed)
            << name << ": the state was not saved on the way out";
        // Compared as a number, since "60" and "60.0" are both 60: the check above shows that the
        // state was rewritten, this one that its value survived.
        EXPECT_EQ (savedControl().getDoubleValue(), 60.0) << name;
        EXPECT_TRUE (settings()->containsKey ("audioSetup")) << name << ": the settings were not saved";
    }

    const auto state = savedState();
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (state->hasAttribute ("partLevelDb")) << "the restored level, still pending, was not saved";
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("partLevelDb"), -18.5);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("partSeconds"), 4.0);
}

TEST_F (StandaloneUnderSessionManager, StartsWithDefaultsPastSettingsItCannotRead)
{
    // Builds a case's writer: a function that puts the given text into an otherwise ordinary
    // settings file. In JUCE's base64 form the number before the dot is the block's size in bytes,
    // so "-1." and "4000000000." announce sizes that the four characters after them cannot match;
    // the second is also above 2,147,483,647, the largest int.
    const auto filterState = [] (const char* text)
    {
        return [text] (const juce::File& file)
        {
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE "
                                  "name=\"filterState\" val=\"" +
                                  juce::String (text) + "\"/>\n</PROPERTIES>\n");
        };
    };
    const struct
    {
        const char* name;
        // Gets the path where the settings belong, in a folder just emptied, and may create
        // anything there, not just a regular file.
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a FIFO", [] (const juce::File& file) { mkfifo (file.getFullPathName().toRawUTF8(), 0600); } },
        { "40,000 nested elements",
          [] (const juce::File& file)
          {
              // The tags are balanced, so this is well-formed XML; its depth alone makes it hard
              // to read.
              file.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 40000) +
                                    juce::String::repeatedString ("</a>", 40000) + "</PROPERTIES>");
          } },
        { "deep nesting in the text of the device set-up",
          [] (const juce::File& file)
          {
              // The file itself is flat. The 60,000 levels are escaped inside an attribute and
              // appear only when that value is parsed as XML in its turn.
              file.replaceWithText ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"" +
                                    juce::String::repeatedString ("&lt;a&gt;", 60000) + "\"/></PROPERTIES>");
          } },
        { "deep nesting behind a quote in a comment in a tag",
          [] (const juce::File& file)
          {
              // One quote stands before the nested tags and one after. A depth count that pairs
              // quotes without regard to comments would take all 60,000 tags for quoted text.
              file.replaceWithText ("<PROPERTIES <!-- \" -->>" + juce::String::repeatedString ("<a>", 60000) +
                                    "<!-- \" --></PROPERTIES>");
          } },
        { "deep nesting behind a stray quote in a tag",
          [] (const juce::File& file)
          {
              file.replaceWithText ("<PROPERTIES><b/\">" + juce::String::repeatedString ("<a>", 60000) +
                                    "\"></PROPERTIES>");
          } },
        { "an element after text in a value",
          [] (const juce::File& file) {
              file.replaceWithText ("<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>");
          } },
        { "a state with a negative size", filterState ("-1.AAAA") },
        { "a state with a size past 32 bits", filterState ("4000000000.AAAA") },
    };

    const auto folder = settingsFile().getParentDirectory();
    for (const auto& c : cases)
    {
        // Emptied for each case, so that the count of two files at the end concerns this case
        // alone.
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        // What a sound server's client keeps beside our settings on many machines.
        ASSERT_TRUE (folder.getChildFile ("pulse").createDirectory());
        c.make (settingsFile());

        // Records the failure and moves on, so the remaining cases still run; the checks below
        // would only repeat that the run failed.
        if (! quitCleanly (startAndQuit()))
        {
            ADD_FAILURE() << c.name << ": the application did not start and quit"; // the file is as it was
            continue;
        }
        const auto said = errors().loadFileAsString();
        // Cuts the path out of the message, between "it is kept as " and " and Zarv starts".
        // Without that message the path is empty and the folder check below fails.
        const auto keptAs = juce::File (said.fromFirstOccurrenceOf ("it is kept as ", false, false)
                                            .upToFirstOccurrenceOf (" and Zarv starts", false, false));
        EXPECT_TRUE (said.contains ("zarv: the settings file " + settingsFile().getFullPathName()))
            << c.name << ": " << said;
        EXPECT_EQ (keptAs.getParentDirectory(), folder) << c.name << ": " << said;
        // lstat looks at the entry itself without opening it, which suits the FIFO case: opening a
        // FIFO to read can block until a writer comes.
        struct stat kept = {};
        EXPECT_EQ (lstat (keptAs.getFullPathName().toRawUTF8(), &kept), 0) << c.name << ": nothing kept";
        EXPECT_TRUE (settings()->containsKey ("audioSetup")) << c.name << ": the defaults were not saved";

        // The next start reads what this one saved.
        EXPECT_TRUE (quitCleanly (startAndQuit())) << c.name << ": the next start did not quit cleanly";
        EXPECT_FALSE (errors().loadFileAsString().contains ("settings file"))
            << c.name << ": " << errors().loadFileAsString();
        // Only what Zarv writes: libraries it loads (a sound server's client) keep their own
        // folders beside its files.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories,
                                                 settingsFile().getFileName() + "*"),
                   2)
            << c.name << ": the next start set another file aside";
    }
}

TEST_F (StandaloneUnderSessionManager, ReadsSettingsWithAByteOrderMark)
{
    {
        auto file = settings();
        // No file is made at this path; what matters is that the value comes back unchanged.
        file->setValue ("lastStateFile", "/home/someone/drums.state");
        ASSERT_TRUE (file->saveIfNeeded());
    }
    const auto text = settingsFile().loadFileAsString();
    // The three bytes are the UTF-8 byte order mark. The rest is text PropertiesFile has just
    // written, so the mark is the only thing unusual about the file.
    ASSERT_TRUE (
        settingsFile().replaceWithText (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + text));

    EXPECT_TRUE (quitCleanly (startAndQuit()));
    EXPECT_FALSE (errors().loadFileAsString().contains ("settings file")) << errors().loadFileAsString();
    EXPECT_EQ (
        settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "the settings were set aside";
    EXPECT_EQ (settings()->getValue ("lastStateFile"), "/home/someone/drums.state");
}

TEST_F (StandaloneUnderSessionManager, SaysSoAndKeepsTheOldFileWhenItCannotSaveItsSettings)
{
    {
        auto file = settings();
        file->setValue ("lastStateFile", "/home/someone/drums.state");
        ASSERT_TRUE (file->saveIfNeeded());
    }
    const auto before = settingsFile().loadFileAsString();
    const auto folder = settingsFile().getParentDirectory();
    // Takes away creating, renaming and deleting in the folder, while the settings file in it can
    // still be read.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    // Root passes over a folder's permissions: the application is started without the
    // capabilities to, as any user is.
    std::vector<const char*> asAnyUser;
    // The bounding set limits what root gains when a program is executed. The "--" ends setpriv's
    // own options, and Application adds the binary after it. setpriv then becomes the application
    // by exec, so the pid signalled and waited for is still the right one.
    if (geteuid() == 0)
        asAnyUser = { "/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--" };
    const auto status = startAndQuit (SIGTERM, asAnyUser);
    // Put back before the first assertion that can leave the test, because PrivateHome has to
    // delete what is in this folder.
    chmod (folder.getFullPathName().toRawUTF8(), 0755);

    ASSERT_NE (status, -1) << "the application did not quit";
    // Exit code 1 and not a death by signal: the application still ends in order, but reports that
    // the save failed.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << "wait status " << status;
    EXPECT_TRUE (
        errors().loadFileAsString().contains ("zarv: the settings file " + settingsFile().getFullPathName() +
                                              " cannot be saved (Permission denied): the changes since it "
                                              "was last saved are not kept"))
        << errors().loadFileAsString();
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "a temporary was left";
}

TEST_F (StandaloneUnderSessionManager, SavesThroughASymbolicLinkToTheSettings)
{
    // The settings kept with the user's other dotfiles, linked to where the application looks.
    const auto kept = home->directory.getChildFile ("dotfiles/Zarv.settings");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (kept.replaceWithText ("<PROPERTIES/>"));
    // A save that renamed a new file over this path would replace the link and leave the target as
    // it was, so the checks below look at both ends.
    ASSERT_EQ (symlink (kept.getFullPathName().toRawUTF8(), settingsFile().getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (quitCleanly (startAndQuit())) << errors().loadFileAsString();
    EXPECT_TRUE (settingsFile().isSymbolicLink()) << "the link was replaced by a file";
    const juce::PropertiesFile linked (kept, standalone::settingsOptions ("Zarv"));
    // The file began as an empty PROPERTIES element, so a filterState in it can only come from the
    // application's save.
    EXPECT_TRUE (linked.containsKey ("filterState")) << "the linked file kept the old settings";
}

TEST_F (StandaloneUnderSessionManager, ShowsItsIconToWindowManagers)
{
    std::vector<unsigned long> icon;
    // Capturing by reference is enough, as the callback has run by the time startAndQuit returns.
    EXPECT_TRUE (quitCleanly (
        startAndQuit (SIGTERM, {}, [&icon] (pid_t process) { icon = windowManagerIconOf (process); })));

    // Guards the two reads below, which would go past the end of an empty icon.
    ASSERT_GE (icon.size(), 2u) << "the window gives no icon";
    EXPECT_EQ (icon[0], 128u);
    EXPECT_EQ (icon[1], 128u);
    EXPECT_EQ (icon.size(), 2u + 128u * 128u);
}

TEST_F (StandaloneUnderSessionManager, StartsWithoutJackInALineAtMost)
{
    // A server name no JACK server runs under, whatever runs on this machine.
    const auto server = "zarv-none-" + juce::String ((int) getpid());
    // Set in this process for the child to inherit, and removed right after the run, before any
    // check.
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    const auto status = startAndQuit();
    unsetenv ("JACK_DEFAULT_SERVER");

    EXPECT_TRUE (quitCleanly (status));
    // The final newline is trimmed because fromLines would count an empty line after it, making
    // one message two lines. No output at all passes too.
    const auto said = errors().loadFileAsString().trimEnd();
    EXPECT_LE (juce::StringArray::fromLines (said).size(), 1) << said;
}
