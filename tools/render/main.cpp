#include "CommandLine.h"
#include "InterruptCleanup.h"
#include "RenderJob.h"
#include "TerminalProgress.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int renderFailed = 1;
constexpr int badCommandLine = 2;

int complain (const juce::Result& result, int exitCode)
{
    std::cerr << "zarv-render: " << result.getErrorMessage() << std::endl;
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree needs the message machinery; no display is opened.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    render::RenderOptions options;
    if (const auto parsed = render::parseCommandLine (arguments, options); parsed.failed())
        return complain (parsed, badCommandLine);

    if (options.showHelp)
    {
        std::cout << render::usageText();
        return 0;
    }

    render::interruptcleanup::install();
    render::TerminalProgress progress;
    render::RenderSummary summary;
    const auto rendered = render::render (
        options, summary, [&progress] (double done, double total) { progress.update (done, total); });
    progress.finish();
    if (summary.warning.isNotEmpty())
        std::cerr << "zarv-render: warning: " << summary.warning << std::endl;
    if (rendered.failed())
        return complain (rendered, renderFailed);

    std::cout << render::describe (summary) << std::endl;
    return 0;
}
