/*
 * Runs the snapshot program as a child process and judges it by its exit code, its messages and
 * the files it leaves. The fixture gives each test a fresh directory, which is also the child's
 * working directory for `run` and `runInShell`, so plain names such as out.png land there.
 * `contents` records that directory by name and bytes, and a comparison after a failed run shows
 * whether something was left or changed. The FIFO and signal tests go through `runChild` instead,
 * since they need an alarm, a limit or a signal around the run.
 */
#include "ChildRun.h"
#include "Sanitizers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// The exit code stays -1 when the process does not start or does not finish in time. The tests
// expect 0, 1 or 2, so neither case can pass for a result.
struct ToolRun
{
    int exitCode = -1;
    juce::String text;
};

// The real binary, without a display, which it must not need.
ToolRun runSnapshot (const juce::StringArray& arguments, const juce::File& directory)
{
    // env drops DISPLAY and, with -C, changes to the given directory before it starts the tool, so
    // relative names in the arguments resolve there.
    juce::StringArray command {
        "env", "-u", "DISPLAY", "-C", directory.getFullPathName(), ZARV_SNAPSHOT_BINARY
    };
    command.addArray (arguments);
    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << ZARV_SNAPSHOT_BINARY;
        return run;
    }

    // The output is read to its end before the wait. The other way round, a tool that fills the
    // pipe would block on writing while the test waits for it to finish, until the two minutes are
    // over.
    run.text = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (120000))
        run.exitCode = (int) process.getExitCode();

    return run;
}

/** A fresh directory for one test, removed with everything in it afterwards. */
class SnapshotTool : public testing::Test
{
protected:
    SnapshotTool()
    {
        // createTempFile picks an unused name but makes nothing on disk, so the directory still
        // has to be created.
        directory = juce::File::createTempFile ("zarv-snapshot-test");
        directory.createDirectory();
    }

    ~SnapshotTool() override { directory.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return directory.getChildFile (name); }

    ToolRun run (const juce::StringArray& arguments) const { return runSnapshot (arguments, directory); }

    // Every entry below the directory, hidden ones too, with the files' contents.
    std::map<juce::String, juce::MemoryBlock> contents() const
    {
        std::map<juce::String, juce::MemoryBlock> entries;

        for (const auto& entry :
             juce::RangedDirectoryIterator (directory, true, "*", juce::File::findFilesAndDirectories))
        {
            // A directory is entered with an empty block, so one left behind changes the map even
            // though it has no bytes to compare.
            juce::MemoryBlock bytes;

            if (! entry.isDirectory())
                entry.getFile().loadFileAsData (bytes);

            entries[entry.getFile().getRelativePathFrom (directory)] = bytes;
        }

        return entries;
    }

    // Through the shell, which can pass an empty word and limit the tool's memory.
    ToolRun runInShell (const juce::String& setUp, const juce::String& arguments) const
    {
        juce::ChildProcess process;
        ToolRun result;
        // The set-up text is pasted in front of exec, so it must be empty or end in its own &&, as
        // "ulimit -v 500000 &&" does. A limit set there passes to the tool, and exec puts the tool
        // in the shell's place, so the exit code read below is the tool's.
        const auto command = "cd '" + directory.getFullPathName() + "' && " + setUp +
                             " exec env -u DISPLAY " + juce::String (ZARV_SNAPSHOT_BINARY) + " " + arguments;
        if (! process.start (juce::StringArray { "sh", "-c", command },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        result.text = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (60000))
            result.exitCode = (int) process.getExitCode();
        return result;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File directory;
};

/** One second of noise as an Ogg Vorbis stream, appended to the file: twice makes a chained file. */
void appendOggStream (const juce::File& file, int channels)
{
    juce::MemoryBlock bytes;
    {
        // The writer owns the memory stream. The inner block must end before the bytes are
        // appended to the file, because the encoder completes the Ogg stream when the writer is
        // destroyed.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (bytes, false), 48000.0, (unsigned int) channels, 16, {}, 5));
        juce::AudioBuffer<float> noise (channels, 48000);
        // The fixed seed makes the same noise on every run.
        juce::Random random (1);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }
    file.appendData (bytes.getData(), bytes.getSize());
}

// The framework's TemporaryFile puts "_temp" into the names it makes. Subdirectories are not
// searched.
bool hasTemporaryFiles (const juce::File& directory)
{
    for (const auto& entry : juce::RangedDirectoryIterator (directory, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().contains ("_temp"))
            return true;
    return false;
}

// A missing or unreadable picture loads as a null image with empty bounds, so the comparison with
// the expected size fails instead of crashing.
juce::Rectangle<int> sizeOf (const juce::File& png)
{
    return juce::ImageFileFormat::loadFrom (png).getBounds();
}
} // namespace

TEST_F (SnapshotTool, FramesAndTheSheetComeAtTheAskedSizeAndScale)
{
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.text.contains ("--sheet FILE"));

    // With two times, the time goes into the file names with three decimals: face.png becomes
    // face-0.500s.png and face-1.250s.png. 280x210 at scale 2 gives 560x420 pixels, and the sheet
    // comes to 3444x2868.
    const auto drawn =
        run ({ "--at", "0.5,1.25", "--size", "280x210", "--scale", "2", "--sheet", "sheet.png", "face.png" });
    ASSERT_EQ (drawn.exitCode, 0) << drawn.text;

    EXPECT_EQ (sizeOf (*this / "face-0.500s.png"), juce::Rectangle<int> (560, 420));
    EXPECT_EQ (sizeOf (*this / "face-1.250s.png"), juce::Rectangle<int> (560, 420));
    // Six rows of six frames at 560 x 420, each under a 44-pixel label, 12 pixels apart.
    EXPECT_EQ (sizeOf (*this / "sheet.png"), juce::Rectangle<int> (12 + 6 * 572, 12 + 6 * 476));

    // With one time the name is used as given, and without --scale the picture has the size asked
    // for.
    const auto plain = run ({ "--fallback", "--at", "3", "--size", "300x200", "plain.png" });
    ASSERT_EQ (plain.exitCode, 0) << plain.text;
    EXPECT_EQ (sizeOf (*this / "plain.png"), juce::Rectangle<int> (300, 200));
}

TEST_F (SnapshotTool, TheSameArgumentsGiveTheSamePictures)
{
    // Through a level change, its dissolve and the hits of the drums.
    const juce::StringArray arguments { "--zarv", "35,100@0.5", "--at", "0.6,1.3,2.05", "--scale", "1.5" };
    std::vector<std::map<juce::String, juce::MemoryBlock>> runs;

    for (auto name : { "a.png", "b.png" })
    {
        auto withOut = arguments;
        withOut.add (name);
        ASSERT_EQ (run (withOut).exitCode, 0);
    }

    // These are the three times as the file names spell them. Whole files are compared, so the PNG
    // encoding has to repeat as well as the pixels.
    for (auto time : { "0.600", "1.300", "2.050" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE ((*this / ("a-" + juce::String (time) + "s.png")).loadFileAsData (a));
        ASSERT_TRUE ((*this / ("b-" + juce::String (time) + "s.png")).loadFileAsData (b));
        EXPECT_TRUE (a == b) << time;
    }
}

TEST_F (SnapshotTool, BadInputLeavesNoFile)
{
    ASSERT_TRUE ((*this / "notes.wav").replaceWithText ("not audio"));
    ASSERT_TRUE ((*this / "taken").createDirectory());
    // The second stream has fewer channels than the first.
    appendOggStream (*this / "chain.ogg", 2);
    appendOggStream (*this / "chain.ogg", 1);
    // Taken once the inputs are in place, so a later difference comes from the tool. The same
    // record serves every case, because none may change the directory.
    const auto before = contents();

    struct Case
    {
        // Exit code 1 goes with a file that cannot be read or written, 2 with arguments that are
        // wrong in themselves.
        juce::StringArray arguments;
        int exitCode;
        const char* reason;
    };

    // Some cases need a second look. The sheet for nowhere/out.png could be written by itself, yet
    // must not be. Of the --zarv steps, the one at 1 s follows the one at 2 s. With times 1 and 2,
    // x.png becomes x-1.000s.png, the name the sheet asks for. 1.0001 and 1.0002 both round to
    // 1.000 and would share a file.
    const Case cases[] = {
        { { "--audio", "missing.wav", "out.png" }, 1, "does not exist" },
        { { "--audio", "notes.wav", "out.png" }, 1, "cannot read" },
        { { "--audio", "notes.wav", "--sheet", "sheet.png" }, 1, "cannot read" },
        { { "--audio", "chain.ogg", "out.png" }, 1, "chain of Ogg streams that differ" },
        { { "--audio", "/dev/zero", "out.png" }, 1, "not a regular file" },
        { { "nowhere/out.png" }, 1, "cannot write" },
        { { "taken" }, 1, "is a directory" },
        { { "--at", "1,2", "--sheet", "sheet.png", "nowhere/out.png" }, 1, "cannot write" },
        { { "--size", "100", "out.png" }, 2, "--size" },
        { { "--scale", "0", "out.png" }, 2, "--scale" },
        { { "--at", "-1", "out.png" }, 2, "--at" },
        { { "--zarv", "50,20@2,30@1", "out.png" }, 2, "--zarv" },
        { { "--frobnicate", "out.png" }, 2, "unknown option" },
        { { "--at", "1,2", "--sheet", "x-1.000s.png", "x.png" }, 2, "is also the picture at 1.000 s" },
        { { "--sheet", "x.png", "x.png" }, 2, "is also the picture" },
        { { "--at", "1.0001,1.0002", "out.png" }, 2, "would both be" },
        { {}, 2, "OUT" },
    };

    for (auto& c : cases)
    {
        const auto failed = run (c.arguments);
        EXPECT_EQ (failed.exitCode, c.exitCode) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (failed.text.contains (c.reason)) << failed.text;
        EXPECT_TRUE (contents() == before) << c.arguments.joinIntoString (" ");
    }
}

TEST_F (SnapshotTool, AnEmptyListOfTimesIsRefused)
{
    const auto refused = runInShell ({}, "--at '' out.png");
    EXPECT_EQ (refused.exitCode, 2) << refused.text;
    EXPECT_TRUE (refused.text.contains ("--at needs at least one time")) << refused.text;
    EXPECT_TRUE (contents().empty());
}

#if ! defined(ZARV_SANITIZED_HEAP)
// 3360 times 3 is 10080, and 10080 x 10080 pixels at four bytes each take about 406 million bytes.
// The limit is in units of 1024 bytes, 512 million in all, so what the program itself occupies
// leaves too little room.
TEST_F (SnapshotTool, APictureTooLargeForTheMemoryFailsWithAMessageAndLeavesNoFile)
{
    // Half a gigabyte of address space holds the program but not a 10080x10080 picture.
    const auto failed = runInShell ("ulimit -v 500000 &&", "--at 0 --size 3360x3360 --scale 3 out.png");
    EXPECT_EQ (failed.exitCode, 1) << failed.text;
    EXPECT_TRUE (failed.text.contains ("not enough memory for a picture of 10080x10080 pixels"))
        << failed.text;
    EXPECT_TRUE (contents().empty());
}
#endif

// A FIFO with no writer would be waited on for ever.
TEST_F (SnapshotTool, AFifoAsAudioIsRefusedAtOnce)
{
    ASSERT_EQ (::mkfifo ((*this / "fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // A pending alarm survives exec, so a tool stuck on opening the FIFO would be ended by SIGALRM
    // after 20 seconds, and the exit code check would fail instead of the test hanging.
    const auto refused = runChild (
        { ZARV_SNAPSHOT_BINARY, "--audio", (*this / "fifo.wav").getFullPathName().toStdString(),
          (*this / "out.png").getFullPathName().toStdString() },
        [] { ::alarm (20); }, [] (pid_t) {});
    EXPECT_EQ (refused.exitCode, 1) << refused.errors;
    EXPECT_NE (refused.errors.find ("fifo.wav: it is not a regular file"), std::string::npos)
        << refused.errors;
    EXPECT_FALSE ((*this / "out.png").exists());
}

// Whatever signal ends it while the pictures are written, none of their temporary files is left.
TEST_F (SnapshotTool, AnInterruptedSnapshotLeavesNoTemporaryPicture)
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM })
    {
        const auto run = runChild (
            { ZARV_SNAPSHOT_BINARY, "--at", "0,5,10,15,20,25,30", "--size", "1120x840",
              (*this / "face.png").getFullPathName().toStdString() },
            [signalNumber]
            {
                // SIGQUIT dumps core by default, and a core file could land among the files
                // checked. The signal goes back to its default action because an ignored one stays
                // ignored through exec, as SIGHUP does under nohup.
                const rlimit noCore { 0, 0 };
                ::setrlimit (RLIMIT_CORE, &noCore);
                ::signal (signalNumber, SIG_DFL);
            },
            [&] (pid_t pid)
            {
                // Polls for up to 20 seconds (4000 times 5 ms) until a temporary file shows that
                // writing has begun. A signal sent earlier would prove nothing about cleaning up.
                for (int i = 0; i < 4000 && ! hasTemporaryFiles (directory); ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                ::kill (pid, signalNumber);
            });
        // The tool must still die of the signal itself, not exit normally after cleaning up, so
        // that its parent can tell what ended it.
        EXPECT_EQ (run.signal, signalNumber) << run.errors;
        EXPECT_FALSE (hasTemporaryFiles (directory)) << signalNumber;
        // No finished picture may be there either, which also leaves the directory empty for the
        // next signal.
        EXPECT_TRUE (contents().empty()) << signalNumber;
    }
}
