/*
 * Turns the argument list into a filled RenderOptions and builds the help text. The arguments are
 * first split into words with their values; one loop then stores each option in its field and
 * collects the plain file names in order. What those names stand for is settled only after the
 * loop, because --out-dir or --demo may come after them. Three shapes of command are then tried in
 * turn: a batch, the demo, and one input with one output.
 */
#include "CommandLine.h"

#include "CommandLineParts.h"
#include "ControlMapping.h"
#include "DecodedFile.h"
#include "RenderSource.h"
#include "RoomEngine.h"
#include "SavedStateReader.h"

namespace render
{
using commandline::CommandLineWord;
using commandline::parseFiniteNumber;
using commandline::readWords;
using commandline::refuse;
using commandline::resolvePath;
using commandline::takeFileName;
using commandline::takeWholeNumber;

// Fields stored before a bad argument stay changed, so options are fit for use only after an ok
// result. The caller must look at showHelp and showVersion first, since an ok result with either
// set comes back before the other options and the file names are stored.
juce::Result parseCommandLine (const juce::StringArray& arguments, RenderOptions& options)
{
    juce::StringArray paths;
    std::vector<CommandLineWord> words;

    // The list holds the options that are followed by a value. A new option of that kind needs an
    // entry here as well as a branch in the loop below.
    if (const auto read =
            readWords (arguments, { "--zarv", "--block", "--state", "--save-state", "--out-dir", "--jobs" },
                       words, options.showHelp, options.showVersion);
        read.failed() || options.showHelp || options.showVersion)
        return read;

    for (const auto& word : words)
    {
        // The order of the branches matters. The numeric options come before the test for an empty
        // value, so they give their own messages, and that test then speaks only for the options
        // that name a file. It must stay ahead of those, or an empty value would go to resolvePath
        // as if it were a name.
        const auto& [argument, value, takesValue] = word;
        juce::Result taken = juce::Result::ok();

        if (argument == "--demo")
            options.demo = true;
        else if (argument == "--bypass")
            options.bypass = true;
        else if (argument == "--no-latency-compensation")
            options.compensateLatency = false;
        else if (argument == "--force")
            options.replaceReadOnly = true;
        else if (argument == "--zarv")
        {
            // Both ends of the range are accepted, as the comparisons are strict. Text that gives
            // no number is refused in the same way as a number out of range.
            const auto position = parseFiniteNumber (value);
            if (! position || *position < lowestPosition || *position > highestPosition)
                return refuse ("--zarv takes a number from 0 to 100, not \"" + value + "\"");
            // Stored only when the option is given, so that an explicit --zarv 0 differs from no
            // --zarv at all, which leaves the choice to the default or the loaded state.
            options.position = (float) *position;
        }
        else if (argument == "--block")
            taken = takeWholeNumber (word, 1, maxBlockSize, options.blockSize);
        else if (argument == "--jobs")
            taken = takeWholeNumber (word, 1, maxJobs, options.jobs);
        else if (takesValue && value.isEmpty())
            return refuse (argument + " needs a file name");
        else if (argument == "--state")
            options.stateToLoad = resolvePath (value);
        else if (argument == "--save-state")
            options.stateToSave = resolvePath (value);
        else if (argument == "--out-dir")
            options.outputDirectory = resolvePath (value);
        else
            taken = takeFileName (argument, paths);

        // One check serves all the branches that hand their word to a helper; the others leave the
        // result ok.
        if (taken.failed())
            return taken;
    }

    // The batch is tried before the demo and the single render because it reads the file names
    // differently: with --out-dir, two names are two inputs, not IN and OUT.
    if (options.outputDirectory != juce::File())
    {
        if (options.demo)
            return refuse ("--demo renders one file; it takes no --out-dir");
        if (options.stateToSave != juce::File())
            return refuse ("--save-state saves one render's state; it takes no --out-dir");
        if (paths.isEmpty())
            return refuse ("--out-dir needs at least one input file");
        // The order given is kept. Two inputs that would write the same output are not noticed
        // here; planBatch refuses them.
        for (const auto& path : paths)
            options.inputs.add (resolvePath (path));
        return juce::Result::ok();
    }
    // The smallest number --jobs takes is 1, so 0 can only mean that it was not given. The batch
    // has returned by now, which makes any other value a misplaced option.
    if (options.jobs > 0)
        return refuse ("--jobs is for a batch, with --out-dir");

    if (options.demo)
    {
        if (paths.size() != 1)
            return refuse ("--demo takes one file name, OUT");
        options.output = resolvePath (paths[0]);
        return juce::Result::ok();
    }

    // The count must be exact: three names without --out-dir are refused, rather than the third
    // being ignored.
    if (paths.size() != 2)
        return refuse ("expected two file names, IN and OUT");
    options.input = resolvePath (paths[0]);
    options.output = resolvePath (paths[1]);
    return juce::Result::ok();
}

juce::String usageText()
{
    // The formats, sample rates and state size come from the constants the program uses. The other
    // numbers are plain text, so a change to maxBlockSize, maxJobs or the default block size has
    // to be made here too.
    return "Usage: zarv-render IN OUT [options]\n"
           "  or:  zarv-render --out-dir DIR IN... [options]\n"
           "  or:  zarv-render --demo OUT [options]\n"
           "\n"
           "Renders IN (" +
           juce::String (readFormatsText) +
           "; mono or stereo) through Zarv, the drum-room\n"
           "compressor, into OUT, a 32-bit float WAV of the same sample rate and channels and the same\n"
           "length.\n"
           "--out-dir renders every IN into DIR (made when missing) as a WAV of the IN's name, several\n"
           "at once, with the same options for all; one that fails leaves the others' outputs whole.\n"
           "--demo renders a built-in drum pattern (8 s, stereo, 48 kHz) instead of a file.\n"
           "\n"
           "Options:\n"
           "  --zarv N                  how hard the room is pushed, 0 to 100 (default 35,\n"
           "                            or the value in the --state file)\n"
           "  --block N                 samples per processing block, 1 to 65536 (default 512)\n"
           "  --bypass                  run the plug-in bypassed: OUT is IN, sample for sample\n"
           "  --no-latency-compensation\n"
           "                            keep the plug-in's 6-sample delay in OUT\n"
           "  --state FILE              start from a state saved by --save-state (or a host), with\n"
           "                            its setting and its learned part level\n"
           "  --save-state FILE         save the state after the render, to render more stems with\n"
           "                            the same learned trim\n"
           "  --jobs N                  with --out-dir: renders at once, 1 to 64 (default one per\n"
           "                            core, at most one per input)\n"
           "  --force                   replace an OUT (or --save-state FILE) that is read-only\n"
           "  -h, --help                show this text\n"
           "  --version                 show the program's name and version\n"
           "\n"
           "OUT (and the --save-state FILE) are written under a temporary name and put in place\n"
           "only when complete, keeping the permissions of a file they replace; an OUT that exists\n"
           "and is not a regular file, or is read-only without --force, is refused. IN must be a\n"
           "regular file at " +
           juce::String (RoomEngine::lowestSampleRate, 0) + " to " +
           juce::String (RoomEngine::highestSampleRate, 0) +
           " Hz; one that decodes only part-way (cut short, damaged or cut\n"
           "while it is read) is rendered as far as it decodes, with a warning, and one with nothing\n"
           "to decode is an error. A --state FILE must be a regular file of at most " +
           juce::String ((int) largestSavedStateBytes) +
           " bytes.\n"
           "Exit status: 0 done, 1 the render (or a render of the batch) failed, 2 bad command line.\n";
}
} // namespace render
