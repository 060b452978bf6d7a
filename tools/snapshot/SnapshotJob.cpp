/*
 * Turns the snapshot options into PNG files in stages: check the audio, open the outputs, draw,
 * then commit. takeSnapshots creates one PngOutput per requested time plus one for the sheet, and
 * opens them all before the drawing starts. drawFrames and drawSheet each open the audio for
 * themselves and write finished images into those outputs. Nothing is committed until all the
 * drawing has succeeded, and the first failed step returns its message at once.
 */
#include "SnapshotJob.h"

#include "AtomicOutputFile.h"
#include "CommandLineParts.h"
#include "ContactSheet.h"
#include "SnapshotCommandLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace snapshot
{
namespace
{
/** One PNG being written under a temporary name. */
class PngOutput
{
public:
    PngOutput (const juce::File& destination, bool replaceReadOnly) : file (destination, replaceReadOnly) {}

    // Must succeed before write, which uses the stream taken here without checking it.
    juce::Result open()
    {
        if (auto opened = file.open(); opened.failed())
            return opened;

        stream = file.takeStream();
        return juce::Result::ok();
    }

    juce::Result write (const juce::Image& picture)
    {
        juce::PNGImageFormat png;
        const auto wrote = png.writeImageToStream (picture, *stream);
        // The error text is read before the reset destroys the stream. That makes write a
        // single-use call for each open.
        const auto reason = stream->error();
        stream.reset();

        if (! wrote || reason.isNotEmpty())
            return juce::Result::fail ("cannot write " + commandline::shownPath (file.destination()) + ": " +
                                       (reason.isNotEmpty() ? reason : juce::String ("write failed")));

        return juce::Result::ok();
    }

    juce::Result commit() { return file.commit(); }
    const juce::File& destination() const noexcept { return file.destination(); }

private:
    // Declared before the stream, so on destruction the stream goes first and the file after it.
    render::AtomicOutputFile file;
    std::unique_ptr<render::ReportingFileStream> stream;
};

juce::Result openAudio (const SnapshotOptions& options, render::RenderSource& source)
{
    render::RenderOptions audio;
    // A default-constructed file means no audio was named, which selects the demo source.
    audio.demo = options.audio == juce::File();
    audio.input = options.audio;
    return render::openSource (audio, source);
}

// Output i receives the picture for time i, so outputs needs at least as many entries as times.
// One session serves them all and is run on from each time to the next, which is why times must
// ascend: for 0.5 and 1.25 it runs to 0.5, is drawn, then runs on to 1.25.
juce::Result drawFrames (const SnapshotOptions& options, std::vector<std::unique_ptr<PngOutput>>& outputs)
{
    render::RenderSource audio;

    if (auto opened = openAudio (options, audio); opened.failed())
        return opened;

    std::unique_ptr<FaceSession> session;

    if (auto created = FaceSession::create (std::move (audio), options.face, session); created.failed())
        return created;

    for (size_t i = 0; i < options.times.size(); ++i)
    {
        session->runUntil (options.times[i]);
        const auto picture = session->picture();

        if (! hasPixels (picture))
            return outOfMemoryFor (options.face);

        if (auto wrote = outputs[i]->write (picture); wrote.failed())
            return wrote;
    }

    return juce::Result::ok();
}

juce::Result drawSheet (const SnapshotOptions& options, PngOutput& output)
{
    std::vector<std::vector<SheetFrame>> rows;
    // Each row is handed this opener rather than an open source. It holds options by reference, so
    // it must not outlive this call.
    const AudioOpener opener = [&options] (render::RenderSource& source)
    { return openAudio (options, source); };

    for (auto control : sheetLevels)
    {
        rows.emplace_back();

        if (auto shot = shootSheetRow (opener, options.face, control, rows.back()); shot.failed())
            return shot;
    }

    const auto sheet = composeSheet (rows, options.face.scale);

    // The estimate is in units of 1e9 bytes with one decimal, so 2540000000 bytes reads as 2.5 GB.
    if (! hasPixels (sheet))
        return juce::Result::fail ("not enough memory to compose the sheet (it needs about " +
                                   juce::String ((double) sheetBytes (options.face) / 1e9, 1) + " GB)");

    return output.write (sheet);
}
} // namespace

juce::Result takeSnapshots (const SnapshotOptions& options, juce::Array<juce::File>& written)
{
    // An unreadable input is found before anything is drawn or written.
    {
        render::RenderSource probe;

        if (auto opened = openAudio (options, probe); opened.failed())
            return opened;
    }

    std::vector<std::unique_ptr<PngOutput>> frames;
    std::unique_ptr<PngOutput> sheet;

    if (options.output != juce::File())
        for (size_t i = 0; i < options.times.size(); ++i)
            frames.push_back (std::make_unique<PngOutput> (frameFile (options, i), options.replaceReadOnly));

    if (options.sheet != juce::File())
        sheet = std::make_unique<PngOutput> (options.sheet, options.replaceReadOnly);

    // A destination that cannot be opened ends the run here, before the time is spent on drawing.
    for (auto& output : frames)
        if (auto opened = output->open(); opened.failed())
            return opened;

    if (sheet != nullptr)
        if (auto opened = sheet->open(); opened.failed())
            return opened;

    if (! frames.empty())
        if (auto drawn = drawFrames (options, frames); drawn.failed())
            return drawn;

    if (sheet != nullptr)
        if (auto drawn = drawSheet (options, *sheet); drawn.failed())
            return drawn;

    // The sheet joins the list only after drawFrames has matched outputs to times by index. Being
    // last, it is committed and listed after the frames.
    if (sheet != nullptr)
        frames.push_back (std::move (sheet));

    for (auto& output : frames)
    {
        if (auto committed = output->commit(); committed.failed())
            return committed;

        written.add (output->destination());
    }

    return juce::Result::ok();
}
} // namespace snapshot
