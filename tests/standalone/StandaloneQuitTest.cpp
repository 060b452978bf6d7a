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

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** The standalone application in a process of its own, as a session manager sees it, with what it
    writes on stderr kept in a file. */
class Application
{
public:
    explicit Application (const juce::File& errors)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errors.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* const arguments[] = { const_cast<char*> (ZARV_STANDALONE_BINARY), nullptr };
        if (posix_spawn (&pid, ZARV_STANDALONE_BINARY, &actions, nullptr, arguments, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Application()
    {
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    /** Sends the signal and waits for the process to end; returns its wait status, or -1 when it
        did not end in time. */
    int endWith (int signalNumber)
    {
        ::kill (pid, signalNumber);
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
    return std::make_unique<juce::PropertiesFile> (standalone::settingsOptions ("Zarv"));
}

juce::File settingsFile()
{
    return standalone::settingsOptions ("Zarv").getDefaultFile();
}

std::unique_ptr<juce::XmlElement> savedState()
{
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings()->getValue ("filterState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::String savedControl()
{
    const auto state = savedState();
    const auto* parameter = state != nullptr ? state->getChildByAttribute ("id", "zarv") : nullptr;
    return parameter != nullptr ? parameter->getStringAttribute ("value") : juce::String();
}

/** Runs the test with a home of its own, so that the user's settings are never touched. */
class StandaloneUnderSessionManager : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        home = std::make_unique<PrivateHome> ("zarv-standalone-test");
    }

    juce::File errors() const { return home->directory.getChildFile ("stderr.txt"); }

    /** Starts the application, lets it come up with its window and quits it as a session manager
        does; its wait status, or -1 when it did not quit. */
    int startAndQuit (int signalNumber = SIGTERM) const
    {
        Application application (errors());
        if (! application.started())
            return -1;
        std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // up, with its window shown
        return application.endWith (signalNumber);
    }

    std::unique_ptr<PrivateHome> home;
};

bool quitCleanly (int status)
{
    return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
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

    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        const auto name = strsignal (signalNumber);
        {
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
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a FIFO", [] (const juce::File& file) { mkfifo (file.getFullPathName().toRawUTF8(), 0600); } },
        { "40,000 nested elements",
          [] (const juce::File& file)
          {
              file.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 40000) +
                                    juce::String::repeatedString ("</a>", 40000) + "</PROPERTIES>");
          } },
        { "a state with a negative size", filterState ("-1.AAAA") },
        { "a state with a size past 32 bits", filterState ("4000000000.AAAA") },
    };

    const auto folder = settingsFile().getParentDirectory();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        // What a sound server's client keeps beside our settings on many machines.
        ASSERT_TRUE (folder.getChildFile ("pulse").createDirectory());
        c.make (settingsFile());

        EXPECT_TRUE (quitCleanly (startAndQuit())) << c.name << ": the application did not start and quit";
        const auto said = errors().loadFileAsString();
        const auto keptAs = juce::File (said.fromFirstOccurrenceOf ("it is kept as ", false, false)
                                            .upToFirstOccurrenceOf (" and Zarv starts", false, false));
        EXPECT_TRUE (said.contains ("zarv: the settings file " + settingsFile().getFullPathName()))
            << c.name << ": " << said;
        EXPECT_EQ (keptAs.getParentDirectory(), folder) << c.name << ": " << said;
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
