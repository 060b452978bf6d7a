/*
 * Reads the command line, renders one file or a batch into a directory, and turns the outcome into
 * text and an exit status. Summaries go to standard output, while errors, warnings and the
 * progress bar go to standard error, so that a script can capture the summaries alone. In both
 * modes the bar is cleared before the outcome is printed, or the text would run into it.
 */
#include "BatchRender.h"
#include "CommandLine.h"
#include "CommandLineParts.h"
#include "InterruptCleanup.h"
#include "RenderJob.h"
#include "TerminalProgress.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int renderFailed = 1;

// Hands back the exit code it was given, so that a caller can print and return in one statement.
// The batch report uses it for its text alone.
int complain (const juce::Result& result, int exitCode)
{
    std::cerr << "zarv-render: " << result.getErrorMessage() << std::endl;
    return exitCode;
}

void warnAbout (const render::RenderSummary& summary)
{
    if (summary.warning.isNotEmpty())
        std::cerr << "zarv-render: warning: " << summary.warning << std::endl;
}

/** Every input into the output directory, several at once; a summary or an error for each. */
int renderBatch (const render::RenderOptions& options, render::TerminalProgress& progress)
{
    std::vector<render::BatchItem> items;
    // A batch that cannot be planned counts as a bad command line, and it ends here before the
    // output directory is made.
    if (const auto planned = render::planBatch (options, items); planned.failed())
        return complain (planned, commandline::badCommandLineStatus);
    if (const auto made = options.outputDirectory.createDirectory(); made.failed())
        return complain (juce::Result::fail ("cannot make the directory " +
                                             commandline::shownPath (options.outputDirectory) + ": " +
                                             made.getErrorMessage()),
                         renderFailed);

    render::renderBatch (options, items, render::batchJobs (options, items.size()),
                         [&progress] (double done, double total) { progress.update (done, total); });
    progress.finish();

    // Failures are counted rather than returned at once, so the remaining items still get their
    // summaries. With 1 failure in 5 items, four summaries are printed and the status is 1.
    auto failures = 0;
    for (const auto& item : items)
    {
        if (item.result.failed())
        {
            ++failures;
            complain (juce::Result::fail (commandline::shown (item.input.getFileName()) + ": " +
                                          item.result.getErrorMessage()),
                      renderFailed);
            continue;
        }
        warnAbout (item.summary);
        std::cout << render::describe (item.summary) << std::endl;
    }
    if (failures > 0)
        std::cerr << "zarv-render: " << failures << " of " << items.size() << " renders failed" << std::endl;
    return failures > 0 ? renderFailed : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree needs the message machinery; no display is opened.
    juce::ScopedJuceInitialiser_GUI framework;

    render::RenderOptions options;
    if (const auto parsed = render::parseCommandLine (commandline::argumentsOf (argc, argv), options);
        parsed.failed())
        return complain (parsed, commandline::badCommandLineStatus);

    // Help and version are answered before the interrupt handling is set up and before anything is
    // rendered; help wins when both are asked for.
    if (options.showHelp || options.showVersion)
    {
        std::cout << (options.showHelp ? render::usageText() : commandline::versionText() + "\n");
        return 0;
    }

    render::interruptcleanup::install();
    render::TerminalProgress progress;
    // A default File stands for no output directory, which selects the single render below.
    if (options.outputDirectory != juce::File())
        return renderBatch (options, progress);

    render::RenderSummary summary;
    const auto rendered = render::render (
        options, summary, [&progress] (double done, double total) { progress.update (done, total); });
    progress.finish();
    // The warning is printed before the result is tested, so it is shown for a failed render too.
    warnAbout (summary);
    if (rendered.failed())
        return complain (rendered, renderFailed);

    std::cout << render::describe (summary) << std::endl;
    return 0;
}
