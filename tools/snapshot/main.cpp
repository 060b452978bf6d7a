#include "CommandLineParts.h"
#include "InterruptCleanup.h"
#include "SnapshotJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int snapshotFailed = 1;

int complain (const juce::Result& result, int exitCode)
{
    std::cerr << "zarv-snapshot: " << result.getErrorMessage() << std::endl;
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    snapshot::SnapshotOptions options;

    if (const auto parsed = snapshot::parseCommandLine (commandline::argumentsOf (argc, argv), options);
        parsed.failed())
        return complain (parsed, commandline::badCommandLineStatus);

    // The help and the version need nothing of the framework, so they print with or without a
    // display.
    if (options.showHelp || options.showVersion)
    {
        std::cout << (options.showHelp ? snapshot::usageText() : commandline::versionText() + "\n");
        return 0;
    }

    // The pictures are written under temporary names; a signal that ends the program removes them.
    render::interruptcleanup::install();
    juce::ScopedJuceInitialiser_GUI framework;
    juce::Array<juce::File> written;

    if (const auto taken = snapshot::takeSnapshots (options, written); taken.failed())
        return complain (taken, snapshotFailed);

    for (auto& file : written)
        std::cout << commandline::shownPath (file) << std::endl;

    return 0;
}
