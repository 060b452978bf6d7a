// The standalone application's entry point: what can be answered without a window is answered
// before the framework starts, so that no request for help and no missing display reaches the
// framework's window code, and the settings file is checked before the framework reads it.

#include "CommandLineParts.h"
#include "DisplayCheck.h"
#include "FrameworkEntry.h"
#include "ParentConsole.h"
#include "SettingsFile.h"
#include "StandaloneApp.h"
#include "StandaloneCommandLine.h"
#include "StopRequests.h"

#include <iostream>

namespace
{
constexpr int noDisplayStatus = 1;
constexpr int unusableSettingsStatus = 1;

/** The settings the application starts from, read and checked before the framework starts (it
    makes the application through a plain function). */
juce::StringPairArray& startingSettings()
{
    static juce::StringPairArray values (false);
    return values;
}

juce::File settingsFile()
{
    return standalone::settingsOptions (JucePlugin_Name).getDefaultFile();
}

/** Reads the settings file once; one the framework must not read is moved aside, and the
    application starts as on its first run. False when it cannot be moved. */
bool readOrSetAsideSettings()
{
    const auto settings = settingsFile();
    auto checked = standalone::readSettings (settings);
    if (checked.fault.isEmpty())
    {
        startingSettings() = std::move (checked.values);
        return true;
    }

    const auto named = "zarv: the settings file " + settings.getFullPathName() + " " + checked.fault;
    juce::File keptAs;
    if (const auto moved = standalone::moveAside (settings, keptAs); moved.failed())
    {
        std::cerr << named << ", and it cannot be moved aside (" << moved.getErrorMessage()
                  << "): remove it to start" << std::endl;
        return false;
    }
    std::cerr << named << "; it is kept as " << keptAs.getFullPathName()
              << " and Zarv starts with its defaults" << std::endl;
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    using Kind = standalone::StandaloneRequest::Kind;

    standalone::useParentConsole();
    switch (const auto request = standalone::readCommandLine (commandline::argumentsOf (argc, argv));
            request.kind)
    {
    case Kind::help:
        std::cout << standalone::usageText();
        return 0;
    case Kind::version:
        std::cout << commandline::versionText() << std::endl;
        return 0;
    case Kind::refused:
        std::cerr << "zarv: " << request.refusal << std::endl;
        return commandline::badCommandLineStatus;
    case Kind::run:
        break;
    }

    if (const auto missing = standalone::missingDisplay(); missing.isNotEmpty())
    {
        std::cerr << "zarv: " << missing << "; zarv-render renders files through Zarv without one"
                  << std::endl;
        return noDisplayStatus;
    }

    if (! readOrSetAsideSettings())
        return unusableSettingsStatus;

    standalone::quitOnStopRequests();
    juce::JUCEApplicationBase::createInstance = []
    { return standalone::createApplication (settingsFile(), startingSettings()); };
    return standalone::enterFramework (argc, argv);
}
