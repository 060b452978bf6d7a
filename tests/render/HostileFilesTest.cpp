/*
 * Runs the renderer on damaged, truncated, unreadable and non-regular files, and under signals and
 * resource limits. Each run goes through runRenderer, which takes two callables: one prepares the
 * child process before the renderer takes over, the other acts from the test while the renderer
 * works. The tests then check the exit code or the ending signal, the text on standard error, and
 * the files on disk. Output is first written to a temporary file, so many tests also look for
 * leftovers of it, and some wait for it to appear as the sign that rendering has begun.
 */
#include "ChildRun.h"
#include "DrumPattern.h"
#include "Sanitizers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Finished = ChildFinished;

/** The renderer run by runChild. */
template <typename InChild, typename WhileRunning>
Finished runRenderer (std::vector<std::string> arguments, InChild inChild, WhileRunning whileRunning)
{
    // The program's own path goes first, as the child's argument list expects. The vector is a
    // copy, so a caller can go on using its list, as the loops over commandLines do.
    arguments.insert (arguments.begin(), ZARV_RENDER_BINARY);
    return runChild (std::move (arguments), inChild, whileRunning);
}

// For runs that need no preparation and no interference: both callables do nothing.
Finished runRenderer (std::vector<std::string> arguments)
{
    return runRenderer (
        std::move (arguments), [] {}, [] (pid_t) {});
}

std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The byte offset of a WAV file's data chunk size field.
size_t dataSizeOffset (const juce::MemoryBlock& wav)
{
    // Looks at every byte position after the 12 bytes of RIFF header instead of walking from chunk
    // to chunk. The bound i + 8 leaves room for the four-letter name and the four-byte size. With
    // the name at byte 36, the result is 40 and the samples start at 44, which is why callers add
    // 4.
    const auto* bytes = static_cast<const char*> (wav.getData());
    for (size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            return i + 4;
    // The 0 only lets the caller go on; the test has already been marked as failed.
    ADD_FAILURE() << "no data chunk";
    return 0;
}

// Looks at the directory's direct entries, hidden ones included, and not below them, so a batch's
// output directory has to be passed itself. A test's own files must not have "_temp" in their
// names.
bool hasTemporaryFiles (const juce::File& directory)
{
    for (const auto& entry : std::filesystem::directory_iterator (path (directory)))
        if (entry.path().filename().string().find ("_temp") != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST (RenderHostileFiles, HeadersClaimingMoreThanTheFileHoldsRenderWhatIsThere)
{
    ScratchDirectory scratch;
    constexpr int frames = 1000;

    // A copy cut short: the header claims 48000 frames, 1000 are there.
    const auto truncated = scratch / "truncated.wav";
    writeAudioFile (truncated, render::makeDrumPattern (48000.0, 1, 1.0), 48000.0, 32);
    juce::MemoryBlock whole;
    truncated.loadFileAsData (whole);
    const auto dataStart = dataSizeOffset (whole) + 4;
    // One channel of 32-bit samples takes 4 bytes a frame, so 4000 bytes of audio stay. The header
    // is untouched and still claims 48000 * 4 = 192000.
    std::filesystem::resize_file (path (truncated), dataStart + frames * 4);

    // A header that claims a 4 GB data chunk.
    const auto lying = scratch / "lying.wav";
    writeAudioFile (lying, render::makeDrumPattern (48000.0, 1, frames / 48000.0), 48000.0, 32);
    juce::MemoryBlock lyingBytes;
    lying.loadFileAsData (lyingBytes);
    const auto sizeAt = dataSizeOffset (lyingBytes);
    // Sets the size field to 0xf0f0f0f0, which is 4042322160 bytes. All four bytes are equal, so
    // their order does not matter. The file keeps its real length of 1000 frames.
    for (size_t i = 0; i < 4; ++i)
        lyingBytes[sizeAt + i] = (char) 0xf0;
    lying.replaceWithData (lyingBytes.getData(), lyingBytes.getSize());

    for (const auto& input : { truncated, lying })
    {
        const auto out = scratch / "out.wav";
        const auto run = runRenderer ({ path (input), path (out) });
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        // A warning, not an error: the exit code is still 0, and the output holds the frames that
        // are really there.
        EXPECT_NE (run.errors.find ("shorter than its header claims"), std::string::npos) << run.errors;
        EXPECT_EQ (readAudioFile (out).samples.getNumSamples(), frames) << input.getFileName();
        // Removed so that the second input cannot pass on the output of the first.
        out.deleteFile();
    }

    // A whole file says nothing.
    const auto wholeFile = scratch / "whole.wav";
    writeAudioFile (wholeFile, render::makeDrumPattern (48000.0, 2, 0.1), 48000.0, 24);
    const auto run = runRenderer ({ path (wholeFile), path (scratch / "out.wav") });
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.errors.find ("shorter"), std::string::npos) << run.errors;
    EXPECT_EQ (readAudioFile (scratch / "out.wav").samples.getNumSamples(), 4800);
}

TEST (RenderHostileFiles, DamagedFilesRenderWhatDecodesWithAWarningOrFailWhenNothingDoes)
{
    ScratchDirectory scratch;
    constexpr int frames = 48000;
    // How many frames at the end of a partial render are left out of the comparison below.
    constexpr int latencySamples = 6;
    const auto drums = render::makeDrumPattern (48000.0, 1, frames / 48000.0);
    const auto flac = scratch / "whole.flac";
    const auto wav = scratch / "whole.wav";
    writeAudioFile (flac, drums, 48000.0, 16);
    writeAudioFile (wav, drums, 48000.0, 32);
    juce::MemoryBlock flacBytes, wavBytes;
    flac.loadFileAsData (flacBytes);
    wav.loadFileAsData (wavBytes);

    const auto whole = scratch / "whole-out.wav";
    // The render of the undamaged FLAC file is the reference for the cases that decode, which are
    // both made from the same FLAC bytes.
    ASSERT_EQ (runRenderer ({ path (flac), path (whole) }).exitCode, 0);
    const auto wholeRender = readAudioFile (whole).samples;

    const auto cut = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), size); };
    // Inverts 64 bytes in the middle. Inverting changes each byte whatever its value, and the
    // file's size stays the same.
    auto corrupted = flacBytes;
    for (size_t i = flacBytes.getSize() / 2; i < flacBytes.getSize() / 2 + 64; ++i)
        corrupted[i] = (char) ~corrupted[i];

    // The sizes of the last two cases are exact. A FLAC file starts with a 4-byte marker, a 4-byte
    // block header and 34 bytes of stream information, so 42 bytes hold no audio frame. In the WAV
    // file, dataSizeOffset less 4 is where the name "data" begins, so the cut removes the whole
    // chunk.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* extension;
        bool somethingDecodes;
    } cases[] = {
        { "a FLAC file cut to its first third", cut (flacBytes, flacBytes.getSize() / 3), ".flac", true },
        { "a FLAC file damaged in the middle", corrupted, ".flac", true },
        { "a FLAC file of its header alone", cut (flacBytes, 42), ".flac", false },
        { "a WAV file cut before its data", cut (wavBytes, dataSizeOffset (wavBytes) - 4), ".wav", false },
    };

    for (const auto& c : cases)
    {
        // Cases with the same extension reuse one file, whose contents are replaced each time.
        const auto input = scratch.file().getChildFile ("damaged" + juce::String (c.extension));
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto out = scratch / "out.wav";
        const auto run = runRenderer ({ path (input), path (out) });
        // With nothing to decode, the render must fail and leave no output, not even an empty one.
        if (! c.somethingDecodes)
        {
            EXPECT_EQ (run.exitCode, 1) << c.name;
            EXPECT_NE (run.errors.find ("no audio that can be decoded"), std::string::npos)
                << c.name << run.errors;
            EXPECT_FALSE (out.exists()) << c.name;
            continue;
        }
        EXPECT_EQ (run.exitCode, 0) << c.name << run.errors;
        EXPECT_NE (run.errors.find ("frames decode; the rest is damaged or missing"), std::string::npos)
            << c.name << run.errors;
        const auto rendered = readAudioFile (out).samples;
        // Both bounds are strict: something was rendered, but less than the 48000 frames the
        // header promises.
        EXPECT_GT (rendered.getNumSamples(), 0) << c.name;
        EXPECT_LT (rendered.getNumSamples(), frames) << c.name;
        // What is rendered is the start of the whole file's render, with no silence in place of
        // audio, up to where the whole file's later audio reaches back through the latency.
        for (int i = 0; i < rendered.getNumSamples() - latencySamples; ++i)
            ASSERT_EQ (rendered.getSample (0, i), wholeRender.getSample (0, i)) << c.name << " at " << i;
        // Needed by the later cases, which expect that no output exists after a failed render.
        out.deleteFile();
    }
    EXPECT_FALSE (hasTemporaryFiles (scratch.file()));
}

TEST (RenderHostileFiles, AReadOnlyOutputIsReplacedOnlyWithForceAndKeepsItsPermissions)
{
    ScratchDirectory scratch;
    writeAudioFile (scratch / "in.wav", render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 32);
    const auto out = scratch / "out.wav";
    out.replaceWithText ("an earlier render");
    ::chmod (path (out).c_str(), 0444);

    // Without --force the render must fail and leave the old text as it was.
    const auto refused = runRenderer ({ path (scratch / "in.wav"), path (out) });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.errors.find ("read-only"), std::string::npos) << refused.errors;
    EXPECT_EQ (out.loadFileAsString(), "an earlier render");

    const auto forced = runRenderer ({ path (scratch / "in.wav"), path (out), "--force" });
    EXPECT_EQ (forced.exitCode, 0) << forced.errors;
    EXPECT_EQ (readAudioFile (out).samples.getNumSamples(), 9600);
    // The word struct is needed because stat is also the name of a function.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (path (out).c_str(), &info), 0);
    // The mask drops the bits for the file type and keeps the permission bits. The new file must
    // be read-only again, although its contents were replaced.
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    // A writable file that is replaced keeps its permissions too, a private one staying private.
    ::chmod (path (out).c_str(), 0600);
    // No --force this time: mode 0600 lets the owner write, so the file may be replaced.
    ASSERT_EQ (runRenderer ({ path (scratch / "in.wav"), path (out) }).exitCode, 0);
    ASSERT_EQ (::stat (path (out).c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}

TEST (RenderHostileFiles, AnUnreadableInputOrStateSaysThePermissionItLacks)
{
    ScratchDirectory scratch;
    const auto input = scratch / "in.wav";
    writeAudioFile (input, render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 32);
    // A valid audio file, so the missing permission is the only thing wrong with it as an input.
    // The directory is opened to everyone below, because the child may run as another user and
    // must not be refused there instead.
    const auto locked = scratch / "locked.wav";
    writeAudioFile (locked, render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 32);
    ::chmod (path (locked).c_str(), 0);
    ::chmod (path (scratch.file()).c_str(), 0777);

    const std::vector<std::string> commandLines[] = {
        { path (locked), path (scratch / "out.wav") },
        { path (input), path (scratch / "out.wav"), "--state", path (locked) },
    };
    for (const auto& arguments : commandLines)
    {
        // The group is changed before the user, since a process that has given up root may no
        // longer change its group. If either change fails, the child ends with 126, which cannot
        // be taken for the expected 1. When the tests do not run as root, neither call is made.
        const auto run = runRenderer (
            arguments,
            []
            {
                // Root reads any file: the render runs as nobody, as a user would.
                if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
                    ::_exit (126);
            },
            [] (pid_t) {});
        EXPECT_EQ (run.exitCode, 1) << run.errors;
        EXPECT_NE (run.errors.find (std::strerror (EACCES)), std::string::npos) << run.errors;
        EXPECT_FALSE ((scratch / "out.wav").exists());
    }
}

TEST (RenderHostileFiles, AnOutputThatIsNotARegularFileIsRefusedAndKept)
{
    ScratchDirectory scratch;
    writeAudioFile (scratch / "in.wav", render::makeDrumPattern (48000.0, 1, 0.2), 48000.0, 32);
    const auto fifo = scratch / "fifo";
    ASSERT_EQ (::mkfifo (path (fifo).c_str(), 0600), 0);

    const auto run = runRenderer ({ path (scratch / "in.wav"), path (fifo) });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.errors.find ("not a regular file"), std::string::npos) << run.errors;
    struct stat info
    {
    };
    ASSERT_EQ (::stat (path (fifo).c_str(), &info), 0);
    // The FIFO must still be one: a render that moved its finished file over the name would have
    // left a regular file here.
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_FALSE (hasTemporaryFiles (scratch.file()));
}

namespace
{
// Every signal whose default is to end the program, from the keyboard, a kill, a closed terminal,
// a closed pipe, a timer and a limit.
const int endingSignals[] = { SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGXFSZ,   SIGUSR1, SIGUSR2,
                              SIGALRM, SIGPIPE, SIGXCPU, SIGPROF, SIGVTALRM, SIGPOLL };

// As from a terminal, even when the tests run as a script's background job (which starts with
// SIGINT and SIGQUIT ignored, and the renderer keeps what it finds); SIGQUIT would leave a core.
void defaultSignalsAndNoCore()
{
    // Sets both the soft and the hard limit to 0. This limit, like default and ignored signal
    // settings, survives the start of the new program, so it can be prepared here.
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);
    for (const auto signalNumber : endingSignals)
        ::signal (signalNumber, SIG_DFL);
    ::signal (SIGRTMIN, SIG_DFL);
}

/** Waits (up to 10 s) until the render is writing its temporary file. */
void waitForTemporaryFile (const juce::File& directory)
{
    // 2000 waits of 5 ms make the 10 s. If no temporary file appears it simply returns, and the
    // caller's own checks decide the result.
    for (int i = 0; i < 2000 && ! hasTemporaryFiles (directory); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
} // namespace

TEST (RenderHostileFiles, AnInterruptedRenderLeavesNoTemporaryFile)
{
    ScratchDirectory scratch;
    const auto input = scratch / "long.wav";
    // Two minutes of stereo, 5760000 frames, so that the render is still at work when the signal
    // arrives.
    writeAudioFile (input, render::makeDrumPattern (48000.0, 2, 120.0), 48000.0, 16);

    std::vector<int> signals (std::begin (endingSignals), std::end (endingSignals));
    // SIGRTMIN is not in the array, so it is added here, and defaultSignalsAndNoCore resets it
    // separately as well.
    signals.push_back (SIGRTMIN);
    for (const auto signalNumber : signals)
    {
        const auto out = scratch / "out.wav";
        const auto run = runRenderer ({ path (input), path (out) }, defaultSignalsAndNoCore,
                                      [&] (pid_t pid)
                                      {
                                          // The signal is sent only once there is a temporary
                                          // file; before that there would be nothing to clean up
                                          // and the test would show nothing.
                                          waitForTemporaryFile (scratch.file());
                                          ::kill (pid, signalNumber);
                                      });

        // The renderer must end by the signal itself after cleaning up, so that whoever started it
        // sees the true cause and not an ordinary exit code.
        EXPECT_EQ (run.signal, signalNumber) << run.errors;
        EXPECT_FALSE (hasTemporaryFiles (scratch.file())) << signalNumber;
        EXPECT_FALSE (out.exists()) << signalNumber;
    }
}

// A FIFO with no writer would be waited on for ever; a device would never end.
TEST (RenderHostileFiles, AnInputThatIsNotARegularFileIsRefusedAtOnce)
{
    ScratchDirectory scratch;
    const auto fifo = scratch / "fifo.wav";
    ASSERT_EQ (::mkfifo (path (fifo).c_str(), 0600), 0);

    const std::vector<std::string> commandLines[] = {
        { path (fifo), path (scratch / "out.wav") },
        { "--out-dir", path (scratch / "batch"), path (fifo) },
    };
    for (const auto& arguments : commandLines)
    {
        // The alarm stays set when the renderer takes over the process. If it hangs on the FIFO,
        // SIGALRM ends it after 20 s, and the test fails instead of waiting for ever.
        const auto run = runRenderer (
            arguments, [] { ::alarm (20); }, [] (pid_t) {});
        EXPECT_EQ (run.exitCode, 1) << run.errors;
        EXPECT_NE (run.errors.find ("fifo.wav: it is not a regular file"), std::string::npos) << run.errors;
        EXPECT_FALSE ((scratch / "out.wav").exists());
    }
}

// A file cut short while it is read (a copy still arriving, a disk filling) ends the render there.
TEST (RenderHostileFiles, AnInputCutWhileItIsReadIsRenderedAsFarAsItWasRead)
{
    ScratchDirectory scratch;
    const auto input = scratch / "long.wav";
    constexpr int seconds = 120;
    writeAudioFile (input, render::makeDrumPattern (48000.0, 2, seconds), 48000.0, 16);
    juce::MemoryBlock bytes;
    input.loadFileAsData (bytes);
    // Worked out before the render starts, from the whole file, so the cut can be made at once
    // when the moment comes.
    const auto dataStart = dataSizeOffset (bytes) + 4;

    const auto out = scratch / "out.wav";
    const auto run = runRenderer (
        { path (input), path (out) }, [] {},
        [&] (pid_t)
        {
            waitForTemporaryFile (scratch.file());
            // Two channels of 16 bits take 4 bytes a frame, so one second of audio, 192000 bytes,
            // is left.
            std::filesystem::resize_file (path (input), dataStart + 48000 * 4);
        });

    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_NE (run.errors.find ("shorter than its header claims"), std::string::npos) << run.errors;
    const auto rendered = readAudioFile (out).samples.getNumSamples();
    // At least the one second that was never cut off must be there. Frames read before the cut may
    // add to it, so the exact length depends on timing, but it must stay below the full 5760000.
    EXPECT_GE (rendered, 48000);
    EXPECT_LT (rendered, seconds * 48000);
}

// A legal name stays legal for the hidden temporary file beside it.
TEST (RenderHostileFiles, AnOutputNameOfTheLongestLengthIsWritten)
{
    ScratchDirectory scratch;
    writeAudioFile (scratch / "in.wav", render::makeDrumPattern (48000.0, 1, 0.1), 48000.0, 16);
    // 251 letters and the 4 of ".wav" make 255, the usual limit for a name. A temporary name made
    // by adding to this one would be too long.
    const auto out = scratch / (juce::String::repeatedString ("n", 251) + ".wav");
    const auto run = runRenderer ({ path (scratch / "in.wav"), path (out) });
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (readAudioFile (out).samples.getNumSamples(), 4800);
    EXPECT_FALSE (hasTemporaryFiles (scratch.file()));
}

#if ! defined(ZARV_SANITIZED_HEAP)
// Under an address-space limit the 20 renders asked for cannot all run at once (nor get their
// threads): the batch runs as many as the limit holds, and every file is rendered.
TEST (RenderHostileFiles, ABatchUnderAMemoryLimitRunsAsManyRendersAsItHolds)
{
    ScratchDirectory scratch;
    // Asks for as many renders at a time as there are files, which puts the most pressure on the
    // limit.
    std::vector<std::string> arguments { "--out-dir", path (scratch / "batch"), "--jobs", "20" };
    for (int i = 0; i < 20; ++i)
    {
        const auto input = scratch / ("in" + juce::String (i) + ".wav");
        writeAudioFile (input, render::makeDrumPattern (48000.0, 2, 0.5), 48000.0, 16);
        arguments.push_back (path (input));
    }

    const auto run = runRenderer (
        arguments,
        []
        {
            // 204800000 bytes of address space. The limit counts what is reserved, not just what
            // is used, so each thread's stack takes its share.
            const rlimit limit { 200000 * 1024, 200000 * 1024 };
            ::setrlimit (RLIMIT_AS, &limit);
        },
        [] (pid_t) {});

    // A signal of 0 means that the renderer ended by itself and was not killed, for example by an
    // abort after a failed allocation.
    EXPECT_EQ (run.signal, 0) << run.errors;
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ ((scratch / "batch").getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 20);
    EXPECT_FALSE (hasTemporaryFiles (scratch / "batch"));
}
#endif

TEST (RenderHostileFiles, AFailedWriteSaysWhy)
{
    ScratchDirectory scratch;
    const auto out = scratch / "out.wav";
    // Ignoring SIGXFSZ matters: by default it would end the process, whereas now the write fails
    // with EFBIG and the renderer has to report it. The 8 s stereo demo has 768000 samples, so it
    // passes 65536 bytes at any sample size.
    const auto run = runRenderer (
        { "--demo", path (out) },
        []
        {
            // As a full disk would, the file stops growing at 64 KB.
            const rlimit limit { 64 * 1024, 64 * 1024 };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            ::signal (SIGXFSZ, SIG_IGN);
        },
        [] (pid_t) {});

    EXPECT_NE (run.exitCode, 0);
    // The system's own text for the error must be printed, and neither a partial output nor the
    // temporary file may remain.
    EXPECT_NE (run.errors.find (std::strerror (EFBIG)), std::string::npos) << run.errors;
    EXPECT_FALSE (out.exists());
    EXPECT_FALSE (hasTemporaryFiles (scratch.file()));
}
