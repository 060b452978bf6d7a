#include "PrivateHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** The standalone application in a process of its own, as a session manager sees it. */
class Application
{
public:
    Application()
    {
        char* const arguments[] = { const_cast<char*> (ZARV_STANDALONE_BINARY), nullptr };
        if (posix_spawn (&pid, ZARV_STANDALONE_BINARY, nullptr, nullptr, arguments, environ) != 0)
            pid = -1;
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
    juce::PropertiesFile::Options options;
    options.applicationName = "Zarv";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return std::make_unique<juce::PropertiesFile> (options);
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

    std::unique_ptr<PrivateHome> home;
};
} // namespace

TEST_F (StandaloneUnderSessionManager, QuitsOnTerminateAndInterruptKeepingTheState)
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

    for (const auto signalNumber : { SIGTERM, SIGINT })
    {
        const auto name = signalNumber == SIGTERM ? "SIGTERM" : "SIGINT";
        {
            auto file = settings();
            file->setValue ("filterState", seed);
            ASSERT_TRUE (file->saveIfNeeded());
        }

        Application application;
        ASSERT_TRUE (application.started());
        std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // up, with its window shown
        const auto status = application.endWith (signalNumber);

        ASSERT_NE (status, -1) << name << ": the application did not quit";
        EXPECT_TRUE (WIFEXITED (status)) << name << ": killed by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0) << name;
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
