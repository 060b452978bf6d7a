/*
 * Starts the built renderer as a child process and judges it by its exit code, its printed text
 * and the files it leaves. A table of faulty command lines feeds one parameterised test: the
 * fixture fills a scratch directory, the {dir} placeholders are expanded, and snapshots from
 * before and after the run must be equal. The other tests render real audio, then check the
 * summary's wording, decode the output, or compare a batch's samples with those of single renders.
 * Input files are written before the renderer starts, and its outputs are read after it has ended.
 */
#include "DrumPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

namespace
{
// The exit code stays -1 if the process cannot be started or does not finish within the wait, so
// neither case can pass for the 0 of a successful render.
struct Run
{
    int exitCode = -1;
    juce::String text;
};

// Runs the real binary without a display, which it must not need, and collects one of its streams.
Run runRenderer (const juce::StringArray& arguments, int stream)
{
    // env -u removes DISPLAY for the child alone; the test program's own environment is untouched.
    // The arguments travel as a list with no shell between, so the blank in " 50" and the line
    // breaks in file names reach the renderer as they are.
    juce::StringArray command { "env", "-u", "DISPLAY", ZARV_RENDER_BINARY };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, stream))
    {
        ADD_FAILURE() << "cannot start " << ZARV_RENDER_BINARY;
        return run;
    }
    // Reads until the child closes its output, and only then waits. In the other order, a child
    // that printed more than the pipe holds would block on its write and never finish. The 60
    // seconds therefore count from the end of the output.
    run.text = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

// Every file and directory below the directory (hidden ones too), with the files' contents.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& directory)
{
    // Keyed by relative path, so comparing two maps shows an added, a removed or a changed file
    // alike. An entry that is not a regular file still has its key, with empty contents.
    std::map<juce::String, juce::MemoryBlock> entries;
    for (const auto& entry :
         juce::RangedDirectoryIterator (directory, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock contents;
        // The fixture's directory holds a FIFO, and opening one that has no writer would block for
        // ever. The check follows links, so link.wav is recorded with the contents of in.wav.
        if (std::filesystem::is_regular_file (entry.getFile().getFullPathName().toStdString()))
            entry.getFile().loadFileAsData (contents);
        entries[entry.getFile().getRelativePathFrom (directory)] = contents;
    }
    return entries;
}

struct BadInput
{
    const char* name;
    std::vector<const char*> arguments; // {dir} is the test's directory
    const char* reason;                 // a part of the message that names it
};

// Each row must make the renderer fail, and its reason tells which mistake was noticed:
// ZarvWithoutValue asks for "--zarv needs a value", where the other --zarv rows ask for the
// option's name alone. A row may name a file that SetUp does not make: in BatchOutputsCollide
// sub/in.flac does not exist, yet the clash of the two outputs must still be reported.
const BadInput badInputs[] = {
    { "MissingInput", { "{dir}/missing.wav", "{dir}/out.wav" }, "does not exist" },
    { "InputNotAudio", { "{dir}/notes.txt", "{dir}/out.wav" }, "not a readable" },
    { "InputIsADirectory", { "{dir}/sub", "{dir}/out.wav" }, "is a directory" },
    { "InputWithThreeChannels", { "{dir}/three.wav", "{dir}/out.wav" }, "3 channels" },
    { "ZarvAbove100", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "100.1" }, "--zarv" },
    { "ZarvNegative", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "-1" }, "--zarv" },
    { "ZarvNotANumber", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "loud" }, "--zarv" },
    { "ZarvWithTrailingText", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "50x" }, "--zarv" },
    { "ZarvNaN", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "nan" }, "--zarv" },
    { "ZarvInfinite", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "inf" }, "--zarv" },
    { "ZarvEmpty", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "" }, "--zarv" },
    { "ZarvHexadecimal", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", "0x1p5" }, "--zarv" },
    { "ZarvAfterASpace", { "{dir}/in.wav", "{dir}/out.wav", "--zarv", " 50" }, "--zarv" },
    { "BlockAfterASpace", { "{dir}/in.wav", "{dir}/out.wav", "--block", " 64" }, "--block" },
    { "ZarvWithoutValue", { "{dir}/in.wav", "{dir}/out.wav", "--zarv" }, "--zarv needs a value" },
    { "BlockZero", { "{dir}/in.wav", "{dir}/out.wav", "--block", "0" }, "--block" },
    { "BlockTooLarge", { "{dir}/in.wav", "{dir}/out.wav", "--block", "65537" }, "--block" },
    { "BlockNotWhole", { "{dir}/in.wav", "{dir}/out.wav", "--block", "1.5" }, "--block" },
    { "UnknownOption", { "{dir}/in.wav", "{dir}/out.wav", "--louder" }, "unknown option" },
    { "OnlyOnePath", { "{dir}/in.wav" }, "two file names" },
    { "ThreePaths", { "{dir}/in.wav", "{dir}/out.wav", "{dir}/more.wav" }, "two file names" },
    { "DemoWithTwoPaths", { "--demo", "{dir}/in.wav", "{dir}/out.wav" }, "--demo takes one" },
    { "OutputIsInput", { "{dir}/in.wav", "{dir}/in.wav" }, "is the input" },
    { "OutputIsALinkToInput", { "{dir}/in.wav", "{dir}/link.wav" }, "is the input" },
    { "OutputIsADirectory", { "{dir}/in.wav", "{dir}/sub" }, "is a directory" },
    { "OutputDirectoryMissing", { "{dir}/in.wav", "{dir}/none/out.wav" }, "No such file" },
    { "OutputBelowAFile", { "{dir}/in.wav", "{dir}/notes.txt/out.wav" }, "cannot write" },
    { "StateMissing", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/none.state" }, "does not exist" },
    { "StateEmpty", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/empty.state" }, "is empty" },
    { "StateIsADirectory", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/sub" }, "is a directory" },
    { "StateIsAFifo", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/fifo" }, "not a regular file" },
    { "StateIsEndlessDevice",
      { "{dir}/in.wav", "{dir}/out.wav", "--state", "/dev/zero" },
      "not a regular file" },
    { "StateTooLarge", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/large.state" }, "too large" },
    { "InputIsAnEndlessDevice", { "/dev/zero", "{dir}/out.wav" }, "not a regular file" },
    { "OutputReadOnly", { "{dir}/in.wav", "{dir}/locked.wav" }, "read-only (--force" },
    { "SaveStateReadOnly",
      { "{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/locked.wav" },
      "read-only" },
    { "StateNotAState",
      { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/notes.txt" },
      "not a saved Zarv state" },
    { "SaveStateDirectoryMissing",
      { "{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/none/s.state" },
      "No such file" },
    { "SaveStateOverOutput",
      { "{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/out.wav" },
      "--save-state" },
    { "BatchWithoutInputs", { "--out-dir", "{dir}/batch" }, "at least one input" },
    { "BatchWithSaveState",
      { "--out-dir", "{dir}/batch", "{dir}/in.wav", "--save-state", "{dir}/s.state" },
      "--save-state" },
    { "BatchOfTheDemo", { "--demo", "--out-dir", "{dir}/batch" }, "--demo" },
    { "BatchOutputsCollide",
      { "--out-dir", "{dir}/batch", "{dir}/in.wav", "{dir}/sub/in.flac" },
      "would both" },
    { "JobsWithoutBatch", { "{dir}/in.wav", "{dir}/out.wav", "--jobs", "2" }, "--jobs" },
    { "JobsZero", { "--out-dir", "{dir}/batch", "{dir}/in.wav", "--jobs", "0" }, "--jobs" },
    { "JobsTooMany", { "--out-dir", "{dir}/batch", "{dir}/in.wav", "--jobs", "65" }, "--jobs" },
};

// Shown in the test list instead of the bytes.
void PrintTo (const BadInput& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

// GoogleTest makes a new fixture object for each row, so each row has its own ScratchDirectory and
// its own run of SetUp, and does not depend on what another row's render did.
class RenderBadInput : public ::testing::TestWithParam<BadInput>
{
protected:
    // Makes the files the rows refer to. locked.wav gets its text before chmod takes the write
    // permission away. out.wav is not made here, since the test's first pass needs it to be
    // missing.
    void SetUp() override
    {
        writeAudioFile (scratch / "in.wav", render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 32);
        // Written just as in.wav is, but with three channels, so the channel count is the one
        // thing the renderer can object to.
        writeAudioFile (scratch / "three.wav", render::makeDrumPattern (48000.0, 3, 0.2), 48000.0, 32);
        (scratch / "notes.txt").replaceWithText ("not audio");
        (scratch / "empty.state").create();
        (scratch / "sub").createDirectory();
        (scratch / "in.wav").createSymbolicLink (scratch / "link.wav", true);
        ::mkfifo ((scratch / "fifo").getFullPathName().toRawUTF8(), 0600);
        (scratch / "large.state").replaceWithText (juce::String::repeatedString ("x", 5000));
        (scratch / "locked.wav").replaceWithText ("an earlier render, kept read-only");
        ::chmod ((scratch / "locked.wav").getFullPathName().toRawUTF8(), 0444);
    }

    // Builds the command line from the row at run time, because the table holds fixed text and
    // cannot know the directory. "{dir}/out.wav" becomes a full path; an argument with no
    // placeholder, such as "/dev/zero" or "100.1", passes through unchanged.
    juce::StringArray arguments() const
    {
        juce::StringArray result;
        for (const auto* argument : GetParam().arguments)
            result.add (juce::String (argument).replace ("{dir}", scratch.file().getFullPathName()));
        return result;
    }

    ScratchDirectory scratch;
};
} // namespace

TEST_P (RenderBadInput, FailsWithAMessageAndWritesNothing)
{
    // Once with no output yet, once with an earlier output that must survive.
    for (const auto earlierOutput : { false, true })
    {
        // The pass without an output has to come first: nothing removes out.wav once it is written
        // here.
        if (earlierOutput)
            (scratch / "out.wav").replaceWithText ("an earlier render");
        // Taken after out.wav is written, so the earlier render is part of what must stay the
        // same.
        const auto before = snapshot (scratch.file());

        // Only standard error is collected, so a message sent to standard output would not satisfy
        // the checks below.
        const auto run = runRenderer (arguments(), juce::ChildProcess::wantStdErr);

        EXPECT_NE (run.exitCode, 0);
        // Debug builds of the framework print their own banner first, so look for our line.
        const auto lines = juce::StringArray::fromLines (run.text);
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(),
                                  [] (const juce::String& line)
                                  { return line.startsWith ("zarv-render: "); }))
            << run.text;
        EXPECT_TRUE (run.text.contains (GetParam().reason)) << run.text;
        // Names count as well as contents, so a forgotten temporary file or a newly made batch
        // directory fails the row just as a damaged in.wav would.
        EXPECT_TRUE (snapshot (scratch.file()) == before)
            << "files changed; earlier output: " << earlierOutput;
    }
}

// CaseName generates the end of each test's name. GoogleTest requires these names to be unique and
// to consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (CommandLines, RenderBadInput, ::testing::ValuesIn (badInputs), CaseName());

TEST (RenderCommandLine, DemoRendersWithoutADisplayAndPrintsTheSummary)
{
    ScratchDirectory scratch;
    const auto demoFile = scratch / "demo.wav";
    const auto run = runRenderer ({ "--demo", demoFile.getFullPathName() }, juce::ChildProcess::wantStdOut);

    EXPECT_EQ (run.exitCode, 0);
    for (const auto* field : { "peak in", "peak out", "gain reduction", "part level", "output gain" })
        EXPECT_TRUE (run.text.contains (field)) << run.text;

    const auto demo = readAudioFile (demoFile);
    EXPECT_EQ (demo.sampleRate, 48000.0);
    ASSERT_EQ (demo.samples.getNumChannels(), 2);
    // 8 seconds at 48000 frames a second make 384000 frames.
    EXPECT_EQ (demo.samples.getNumSamples(), 8 * 48000);
    // The largest absolute sample over both channels. The bounds reject a silent file and one with
    // runaway gain, and isfinite rejects an infinite or NaN peak.
    const auto peak = demo.samples.getMagnitude (0, demo.samples.getNumSamples());
    EXPECT_TRUE (std::isfinite (peak) && peak > 0.01f && peak < 2.0f) << peak;
}

// A batch renders each input as a single render would, and one input that fails is reported
// by name while the others' outputs are complete and nothing of its own is left behind.
TEST (RenderCommandLine, BatchRendersEachInputAsAloneAndKeepsGoingPastAFailure)
{
    ScratchDirectory scratch;
    writeAudioFile (scratch / "kit.wav", render::makeDrumPattern (48000.0, 2, 0.5), 48000.0, 32);
    // Differs from kit.wav in sample rate, channel count, length and format, so a batch that
    // carried settings over from one input to the next would show in the comparison below.
    writeAudioFile (scratch / "snare.flac", render::makeDrumPattern (44100.0, 1, 0.4), 44100.0, 16);
    (scratch / "notes.wav").replaceWithText ("not audio");
    // Only a path so far: the renderer has to create the directory itself.
    const auto out = scratch / "batch";
    const auto path = [&scratch] (const char* name) { return (scratch / name).getFullPathName(); };

    // The file that fails stands between the two good ones, so the batch must go on after it. Both
    // streams are collected because the checks look for the error and the summaries in one text.
    const auto batch =
        runRenderer ({ "--out-dir", out.getFullPathName(), path ("kit.wav"), path ("notes.wav"),
                       path ("snare.flac"), "--zarv", "62.5", "--jobs", "3" },
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    EXPECT_EQ (batch.exitCode, 1) << batch.text;
    EXPECT_TRUE (batch.text.contains ("notes.wav: ")) << batch.text;
    // The summaries name the outputs, not the inputs: snare.flac is reported as snare.wav.
    EXPECT_TRUE (batch.text.contains ("kit.wav: 0.50 s") && batch.text.contains ("snare.wav: 0.40 s"))
        << batch.text;

    juce::StringArray written;
    for (const auto& entry :
         juce::RangedDirectoryIterator (out, false, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getFileName());
    // Directory order is not defined, so the names are sorted before they are compared with the
    // fixed list.
    written.sort (false);
    EXPECT_EQ (written, juce::StringArray ({ "kit.wav", "snare.wav" }));

    for (const auto* name : { "kit.wav", "snare.flac" })
    {
        // The whole input name goes into the new one, giving single-kit.wav.wav and
        // single-snare.flac.wav, apart from the batch's files.
        const auto single = scratch / (juce::String ("single-") + name + ".wav");
        // The --zarv value must be the one the batch was given, or the samples would differ for
        // that reason alone.
        const auto alone = runRenderer ({ path (name), single.getFullPathName(), "--zarv", "62.5" },
                                        juce::ChildProcess::wantStdErr);
        ASSERT_EQ (alone.exitCode, 0) << alone.text;
        const auto expected = readAudioFile (single);
        const auto actual = readAudioFile (
            out.getChildFile (juce::File (path (name)).getFileNameWithoutExtension() + ".wav"));
        // These two are assertions, not expectations, because the loop below reads as many
        // channels and samples from the batch's file as the single render has.
        ASSERT_EQ (actual.samples.getNumChannels(), expected.samples.getNumChannels()) << name;
        ASSERT_EQ (actual.samples.getNumSamples(), expected.samples.getNumSamples()) << name;
        // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 would count as
        // different. For kit.wav, 0.5 s at 48000 Hz is 24000 frames, so 96000 bytes are compared
        // in each channel.
        for (int c = 0; c < expected.samples.getNumChannels(); ++c)
            EXPECT_EQ (0, std::memcmp (actual.samples.getReadPointer (c), expected.samples.getReadPointer (c),
                                       sizeof (float) * (size_t) expected.samples.getNumSamples()))
                << name << ", channel " << c;
    }
}

// A name with a line break stays on the summary's one line; a bypassed render's summary names no
// gain, reduction or learning, which played no part in it.
TEST (RenderCommandLine, TheSummaryIsOneLineAndStatesOnlyWhatApplies)
{
    ScratchDirectory scratch;
    const auto input = scratch / "kick\ntake 2.wav";
    writeAudioFile (input, render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 16);

    for (const auto bypass : { false, true })
    {
        // Both names hold a line break. The second pass writes to the same output as the first,
        // replacing it.
        juce::StringArray arguments { input.getFullPathName(), (scratch / "out\nput.wav").getFullPathName() };
        if (bypass)
            arguments.add ("--bypass");
        const auto run = runRenderer (arguments, juce::ChildProcess::wantStdOut);
        ASSERT_EQ (run.exitCode, 0) << run.text;
        // The final line break is trimmed first, or it would count as starting a second, empty
        // line.
        EXPECT_EQ (juce::StringArray::fromLines (run.text.trimEnd()).size(), 1) << run.text;
        // The line break in the output's name must appear as a backslash and an n; 9600 frames at
        // 48000 Hz give the 0.20 s.
        EXPECT_TRUE (run.text.startsWith ("out\\nput.wav: 0.20 s")) << run.text;
        EXPECT_EQ (run.text.contains ("bypassed"), bypass) << run.text;
        for (const auto* field : { "output gain", "gain reduction", "part level", "zarv " })
            EXPECT_EQ (run.text.contains (field), ! bypass) << field << " in " << run.text;
    }
}
