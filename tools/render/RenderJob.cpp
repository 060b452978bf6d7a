#include "RenderJob.h"

#include "AtomicOutputFile.h"
#include "CommandLineParts.h"
#include "InputBytes.h"
#include "RenderSource.h"
#include "SavedStateReader.h"
#include "SystemError.h"
#include "ZarvProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <new>
#include <optional>

namespace render
{
namespace
{
// Equal paths match at once; otherwise the file system decides, so a link or another spelling of a
// path counts as the same file. An unset file matches nothing, not even another unset one.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;
    if (a == b)
        return true;
    std::error_code error; // set, and the answer false, when either does not exist
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                        error);
}

juce::Result checkFiles (const RenderOptions& options)
{
    if (! options.demo && sameFile (options.input, options.output))
        return juce::Result::fail ("OUT is the input file " + commandline::shownPath (options.input) +
                                   "; give the output another name");
    if (sameFile (options.stateToSave, options.output) ||
        (! options.demo && sameFile (options.stateToSave, options.input)))
        return juce::Result::fail ("--save-state needs a file other than IN and OUT");
    if (sameFile (options.stateToLoad, options.output))
        return juce::Result::fail ("OUT would overwrite the --state file");
    return juce::Result::ok();
}

juce::Result loadState (ZarvProcessor& processor, const juce::File& file)
{
    const auto name = commandline::shownPath (file);
    std::unique_ptr<InputBytes> bytes;
    if (const auto opened = openInputFile (file, "the state " + name, bytes); opened.failed())
        return opened;

    // Read with a bound, whatever size the file says it has, and one byte more to see a larger one.
    juce::MemoryBlock blob (largestSavedStateBytes + 1);
    const auto got = bytes->read (0, blob.getData(), (juce::int64) blob.getSize());
    if (got < 0)
        return juce::Result::fail ("cannot read the state " + name + ": " + commandline::lastSystemError());
    if ((size_t) got > largestSavedStateBytes)
        return juce::Result::fail (name + " is too large to be a saved state");
    if (got == 0)
        return juce::Result::fail ("the state " + name + " is empty");
    blob.setSize ((size_t) got);

    // The processor ignores a state it cannot use, as a host expects of it; here the user asked
    // for this one, so say so. Taking a state replaces the parameter tree.
    const auto before = processor.parameters.state;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    if (processor.parameters.state == before)
        return juce::Result::fail (name + " is not a saved Zarv state");
    return juce::Result::ok();
}

void setPosition (ZarvProcessor& processor, float position)
{
    auto* parameter = processor.parameters.getParameter (controlParameterId);
    // setValueNotifyingHost takes 0 to 1, so the position is first mapped through the parameter's
    // own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (position));
}

/** Sets the processor up as a host restoring a project would: layout, state, setting, prepare. */
juce::Result prepare (ZarvProcessor& processor, const RenderOptions& options, const RenderSource& source)
{
    // openSource lets only one or two channels through, so whatever is not mono is stereo.
    const auto set =
        source.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor refused the " + set.getDescription() + " layout");

    if (options.stateToLoad != juce::File())
        if (const auto loaded = loadState (processor, options.stateToLoad); loaded.failed())
            return loaded;

    // This has to follow the state, which would otherwise overwrite the position. With a state
    // saved at 60 and --zarv 35, the render runs at 35 but keeps the state's learned level.
    if (options.position)
        setPosition (processor, *options.position);

    processor.setNonRealtime (true);
    // prepareToPlay does not store the rate and block size in the base class, so they are set here
    // first. runBlocks never passes a block longer than this size.
    processor.setRateAndBufferSizeDetails (source.sampleRate, options.blockSize);
    processor.prepareToPlay (source.sampleRate, options.blockSize);
    return juce::Result::ok();
}

/** The 32-bit float WAV being written, put in place by finish. */
class WavOutput
{
public:
    WavOutput (const juce::File& destination, bool replaceReadOnly) : file (destination, replaceReadOnly) {}

    // Must succeed before write or finish is called, since both use the writer made here.
    juce::Result open (double sampleRate, int numChannels)
    {
        if (const auto opened = file.open(); opened.failed())
            return opened;

        auto owned = file.takeStream();
        stream = owned.get();
        // At 32 bits WavAudioFormat writes floating point, so peaks above full scale are not
        // clipped. It takes over the stream only when it returns a writer; on null, owned still
        // deletes it.
        writer.reset (juce::WavAudioFormat().createWriterFor (owned.get(), sampleRate,
                                                              (unsigned int) numChannels, 32, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file at " + juce::String (sampleRate) + " Hz");
        owned.release(); // the writer owns it now
        return juce::Result::ok();
    }

    juce::Result write (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        return writer->writeFromAudioSampleBuffer (buffer, start, count) ? juce::Result::ok() : failure();
    }

    /** Completes the file; commit puts it in place. */
    juce::Result finish()
    {
        // The flush completes the header; the stream (which goes with the writer) keeps the reason
        // for anything that could not be written.
        writer->flush();
        // The error is read before the reset, which deletes the stream together with the writer.
        const auto result = stream->error().isEmpty() ? juce::Result::ok() : failure();
        writer.reset();
        stream = nullptr;
        return result;
    }

    // Call it only after finish has succeeded, when the header is complete and the stream is
    // closed.
    juce::Result commit() { return file.commit(); }

private:
    juce::Result failure() const
    {
        const auto reason = stream->error().isNotEmpty() ? stream->error() : juce::String ("write failed");
        return juce::Result::fail ("cannot write " + commandline::shownPath (file.destination()) + ": " +
                                   reason);
    }

    // Declared before the writer and so destroyed after it: when a render is given up, the stream
    // is closed before this object goes.
    AtomicOutputFile file;
    ReportingFileStream* stream = nullptr; // owned by the writer until finish
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

/** Runs the processor over the source block by block and writes the part of each block that
    lines up with the input: with compensation the first latency samples are dropped and the
    source is read on into its silence for as long. An input that ends before its claimed length
    (cut short, damaged, or cut while it is read) is rendered as far as it goes. */
juce::Result runBlocks (ZarvProcessor& processor, RenderSource& source, WavOutput& output,
                        const RenderOptions& options, RenderSummary& summary,
                        const ProgressCallback& progress)
{
    auto length = source.lengthInSamples;
    const auto skip =
        options.compensateLatency ? (juce::int64) processor.getLatencySamples() : juce::int64 { 0 };

    juce::AudioBuffer<float> storage (source.numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < length + skip;)
    {
        const auto n = (int) juce::jmin ((juce::int64) options.blockSize, length + skip - position);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
        const auto audio = source.audio->read (block);
        if (audio < n && position + audio < length)
            length = position + audio;
        summary.peakIn = juce::jmax (summary.peakIn, block.getMagnitude (0, n));

        if (options.bypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        summary.largestReductionDb =
            juce::jmax (summary.largestReductionDb, processor.roomEngine().blockReductionDb());

        const auto first = juce::jmax (position, skip);
        const auto end = juce::jmin (position + n, skip + length);
        if (end > first)
        {
            const auto start = (int) (first - position);
            const auto count = (int) (end - first);
            if (const auto written = output.write (block, start, count); written.failed())
                return written;
            summary.peakOut = juce::jmax (summary.peakOut, block.getMagnitude (start, count));
        }

        position += n;
        if (progress)
            progress ((double) juce::jmin (position, length) / source.sampleRate,
                      (double) length / source.sampleRate);
    }

    summary.seconds = (double) length / source.sampleRate;
    if (length == 0)
        return juce::Result::fail ("cannot read " + source.shownName +
                                   ": it holds no audio that can be decoded");
    if (length < source.lengthInSamples)
        summary.warning = source.shownName + " is shorter than its header claims (" + juce::String (length) +
                          " of " + juce::String (source.lengthInSamples) +
                          " frames decode; the rest is damaged or missing); rendering those";
    return juce::Result::ok();
}

juce::Result writeState (ZarvProcessor& processor, AtomicOutputFile& file)
{
    const auto failure = [&file] (const juce::String& reason)
    {
        return juce::Result::fail ("cannot write " + commandline::shownPath (file.destination()) + ": " +
                                   reason);
    };

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    if (blob.isEmpty())
        return failure ("the processor gave no state");

    const auto stream = file.takeStream();
    return stream->write (blob.getData(), blob.getSize()) ? juce::Result::ok() : failure (stream->error());
}

juce::String decibels (double value)
{
    return juce::String (value, 1) + " dB";
}

juce::String peakDbfs (float peak)
{
    return (peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak), 1) : juce::String ("-inf")) +
           " dBFS";
}

juce::Result renderOrFail (const RenderOptions& options, RenderSummary& summary,
                           const ProgressCallback& progress)
{
    if (const auto checked = checkFiles (options); checked.failed())
        return checked;

    RenderSource source;
    if (const auto opened = openSource (options, source); opened.failed())
        return opened;

    ZarvProcessor processor;
    if (const auto prepared = prepare (processor, options, source); prepared.failed())
        return prepared;

    // Both outputs are opened before the render, so that a bad path fails at once.
    WavOutput output (options.output, options.replaceReadOnly);
    if (const auto opened = output.open (source.sampleRate, source.numChannels); opened.failed())
        return opened;
    std::optional<AtomicOutputFile> stateFile;
    if (options.stateToSave != juce::File())
        if (const auto opened = stateFile.emplace (options.stateToSave, options.replaceReadOnly).open();
            opened.failed())
            return opened;

    summary = {};
    summary.output = options.output;
    summary.sampleRate = source.sampleRate;
    summary.numChannels = source.numChannels;
    summary.bypassed = options.bypass;
    summary.startPartLevelDb = processor.roomEngine().partLevelDb();
    summary.startPartSeconds = processor.roomEngine().partSeconds();

    auto result = runBlocks (processor, source, output, options, summary, progress);
    if (result.wasOk())
        result = output.finish();
    if (result.wasOk() && stateFile)
        result = writeState (processor, *stateFile);
    if (result.wasOk())
        result = output.commit();
    if (result.wasOk() && stateFile)
        result = stateFile->commit();
    if (result.failed())
        return result;

    const auto& engine = processor.roomEngine();
    summary.position = engine.position();
    summary.partLevelDb = engine.partLevelDb();
    summary.partSeconds = engine.partSeconds();
    summary.outputGainDb = engine.outputGainDb();
    return juce::Result::ok();
}
} // namespace

juce::Result render (const RenderOptions& options, RenderSummary& summary, const ProgressCallback& progress)
{
    // Under a memory limit (ulimit -v) or with many renders at once, an allocation may fail: that
    // render fails, its temporary files go with the unwinding, and a batch goes on.
    try
    {
        return renderOrFail (options, summary, progress);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail (
            "not enough memory to render " +
            (options.demo ? juce::String ("the demo") : commandline::shownPath (options.input)));
    }
}

juce::String describe (const RenderSummary& summary)
{
    auto text = commandline::shown (summary.output.getFileName()) + ": " + juce::String (summary.seconds, 2) +
                " s at " + juce::String (summary.sampleRate, 0) + " Hz " +
                (summary.numChannels == 1 ? "mono" : "stereo");
    // Bypassed, OUT is IN: the processor's setting, gain and learning played no part in it.
    if (summary.bypassed)
        return text + ", bypassed, peak in " + peakDbfs (summary.peakIn) + ", peak out " +
               peakDbfs (summary.peakOut);

    auto partLevel = "part level " + decibels (summary.partLevelDb);
    if (summary.partSeconds <= 0.0)
        partLevel << " (nothing learned)";
    if (summary.startPartSeconds > 0.0)
        partLevel << " (from " << decibels (summary.startPartLevelDb) << " in the state)";

    return text + ", zarv " + juce::String (summary.position, 1) + ", peak in " + peakDbfs (summary.peakIn) +
           ", peak out " + peakDbfs (summary.peakOut) + ", gain reduction up to " +
           decibels (summary.largestReductionDb) + ", " + partLevel + ", output gain " +
           (summary.outputGainDb >= 0.0 ? "+" : "") + decibels (summary.outputGainDb);
}
} // namespace render
