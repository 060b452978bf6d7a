// The renderer's files on Windows: paths that the system's narrow code page cannot say, and the
// write-then-replace promises that the system's own calls keep there.

#include "DrumPattern.h"
#include "InterruptCleanup.h"
#include "InterruptCleanupPlatform.h"
#include "ReportingFileStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
struct Run
{
    // Stays -1 when the renderer does not start or does not finish in time, which matches none of
    // the statuses the tests expect.
    int exitCode = -1;
    juce::String errors;
};

Run runRenderer (const juce::StringArray& arguments)
{
    juce::StringArray command { ZARV_RENDER_BINARY };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return run;
    // Stderr is drained before the wait, since a child that filled the pipe with nobody reading
    // would block and never exit.
    run.errors = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

bool readOnly (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing file would
    // pass for a read-only one.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

class WindowsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 0.3 s of stereo drums, 14400 frames, written afresh for each test into that test's own
        // directory.
        writeAudioFile (scratch / "in.wav", render::makeDrumPattern (48000.0, 2, 0.3), 48000.0, 32);
    }

    juce::String path (const juce::String& name) const { return (scratch / name).getFullPathName(); }

    ScratchDirectory scratch;
};
} // namespace

TEST_F (WindowsFiles, AWavUnderAFolderOfNonAsciiNameRendersAsUnderAPlainOne)
{
    // German, Japanese and a character outside the basic plane: none is in a Western code page.
    const auto folder =
        scratch / juce::String (juce::CharPointer_UTF8 (
                      "Schlagzeug-R\xc3\xa4ume-\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0-\xf0\x9f\xa5\x81"));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE ((scratch / "in.wav").copyFileTo (folder.getChildFile ("in.wav")));

    // Both runs get the same audio and options, so the folder's name is the only difference and
    // the outputs can be compared byte for byte.
    const auto plain = runRenderer ({ path ("in.wav"), path ("plain.wav"), "--zarv", "60" });
    const auto named = runRenderer ({ folder.getChildFile ("in.wav").getFullPathName(),
                                      folder.getChildFile ("out.wav").getFullPathName(), "--zarv", "60" });

    ASSERT_EQ (plain.exitCode, 0) << plain.errors;
    ASSERT_EQ (named.exitCode, 0) << named.errors;
    juce::MemoryBlock plainBytes, namedBytes;
    ASSERT_TRUE ((scratch / "plain.wav").loadFileAsData (plainBytes));
    ASSERT_TRUE (folder.getChildFile ("out.wav").loadFileAsData (namedBytes));
    // Two empty renders would be equal too. The input has 28800 samples, which take 57600 bytes
    // even at 16 bits, so a file holding little more than a header fails here.
    EXPECT_GT (plainBytes.getSize(), 48000u);
    EXPECT_EQ (plainBytes, namedBytes);
}

TEST_F (WindowsFiles, AnOutputIsReplacedAReadOnlyOneOnlyWithForceAndNothingIsLeftBeside)
{
    const auto output = scratch / "out.wav";
    output.replaceWithText ("an earlier render");
    auto run = runRenderer ({ path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_NE (output.loadFileAsString(), "an earlier render");

    output.replaceWithText ("an earlier render, kept read-only");
    ASSERT_TRUE (output.setReadOnly (true));
    // Without --force the refusal must come with the old contents untouched.
    run = runRenderer ({ path ("in.wav"), path ("out.wav") });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.errors.contains ("it is read-only (--force replaces it)")) << run.errors;
    EXPECT_EQ (output.loadFileAsString(), "an earlier render, kept read-only");

    run = runRenderer ({ path ("in.wav"), path ("out.wav"), "--force" });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_NE (output.loadFileAsString(), "an earlier render, kept read-only");
    EXPECT_TRUE (readOnly (output)) << "the replacement keeps the file's read-only attribute";
    // Windows does not delete a file marked read-only, so the mark is cleared to let the scratch
    // directory be removed.
    output.setReadOnly (false);

    // The input and the output, and no temporary file beside them.
    EXPECT_EQ (scratch.file().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

// 0 is success, 2 a command line that is not understood, and 1 a render that fails, here because
// missing.wav is never created.
TEST_F (WindowsFiles, ExitStatusesAreTheLinuxOnes)
{
    EXPECT_EQ (runRenderer ({ "--version" }).exitCode, 0);
    EXPECT_EQ (runRenderer ({ "--no-such-option" }).exitCode, 2);
    EXPECT_EQ (runRenderer ({ path ("missing.wav"), path ("out.wav") }).exitCode, 1);
}

TEST_F (WindowsFiles, AnInterruptRemovesAFileWhileItIsStillBeingWritten)
{
    // What the console's stop handler does: the render thread still holds the file open, and the
    // system removes it once the ending process closes its handles.
    const auto file = scratch / "being-written.wav";
    // Held by pointer so that the test can choose the moment the file is closed, after the removal
    // has been requested.
    auto stream = std::make_unique<render::ReportingFileStream> (file);
    ASSERT_TRUE (stream->openedOk()) << stream->error();
    ASSERT_TRUE (stream->write ("RIFF", 4));
    const auto slot = render::interruptcleanup::watch (file);
    ASSERT_GE (slot, 0);

    // The order matters: the removal is asked for while the stream still has the file open, and
    // closing the stream then plays the part of the process ending. Only after both is the file
    // expected to be gone.
    render::interruptcleanup::removeWatchedFiles();
    stream.reset();

    EXPECT_FALSE (file.exists());
    // Gives back the slot that watch returned, now that its file no longer exists.
    render::interruptcleanup::forget (slot);
}
