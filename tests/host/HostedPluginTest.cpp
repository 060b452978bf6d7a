#include "AudioProcessorTarget.h"
#include "DrumSignals.h"
#include "HostPlatform.h"
#include "VST3HostState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// The framework's LV2 host hands a parameter to the plug-in only in its first run after preparing
// it: every render starts with silence, during which the processor still takes a setting at once.
constexpr int leadSamples = 4800;

// Also supplies the suffix of the parameterised test names, where googletest takes only letters,
// digits and underscores.
std::string nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

using Channels = std::vector<std::vector<float>>;

std::unique_ptr<juce::AudioPluginFormat> loaderFor (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

/** What a host's scanner reads from the bundle: the plug-in's description, or nothing. */
std::unique_ptr<juce::PluginDescription> scan (juce::AudioPluginFormat& loader, Format format)
{
    // An LV2 plug-in is named by its URI.
    juce::OwnedArray<juce::PluginDescription> types;
    loader.findAllTypesForFile (types, format == Format::vst3 ? vst3ScanPath() : ZARV_LV2_URI);
    if (types.isEmpty())
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

/** A plug-in loaded from its bundle, with the format that loaded it. */
struct Hosted
{
    explicit Hosted (Format format)
    {
        // The manager takes ownership of the format in addFormat. The raw pointer is kept only so
        // that the same loader can be scanned afterwards.
        auto* loader = loaderFor (format).release();
        manager.addFormat (loader);
        // Without a description the constructor still finishes and leaves plugin null. Callers
        // must check plugin before using any other member, since they all dereference it.
        if (const auto description = scan (*loader, format))
        {
            juce::String error;
            plugin = manager.createPluginInstance (*description, rate, blockSize, error);
        }
    }

    juce::AudioProcessorParameter& control() const
    {
        // Looks the parameter up by name and not by index, so its place in the list a format
        // presents does not matter.
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (64) == "Zarv")
                return *parameter;
        throw std::runtime_error ("the plug-in shows no Zarv parameter");
    }

    // Takes the position on the scale of 0 to 100 and hands the host's normalised value on: 35
    // becomes 0.35.
    void setControl (float position) const { control().setValueNotifyingHost (position / 100.0f); }

    void prepare() const
    {
        plugin->setRateAndBufferSizeDetails (rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
    }

    /** Renders the input block by block; the parameter moves to the given position at the block
        that holds changeAt, when there is one. */
    Channels render (const Channels& input, int changeAt = -1, float changeTo = 0.0f) const
    {
        // The copy is processed in place, so the input stays intact for the reference render and
        // the result has exactly its length.
        auto out = input;
        juce::MidiBuffer midi;
        const auto length = (int) input[0].size();
        for (int start = 0; start < length; start += blockSize)
        {
            // The last block may be short: 1000 samples go through as 512 and then 488.
            const auto n = std::min (blockSize, length - start);
            // The change takes effect from the start of the block, not at the sample itself. The
            // default of -1 lies before every block, so then nothing moves.
            if (changeAt >= start && changeAt < start + n)
                setControl (changeTo);
            // The buffer refers to these pointers without copying, so processBlock writes straight
            // into out. Two channels of equal length are required.
            float* channels[] = { out[0].data() + start, out[1].data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            plugin->processBlock (buffer, midi);
        }
        return out;
    }

    /** Runs silent blocks of the given lengths (at most blockSize), as a host does while its
        transport is stopped or in a pre-roll; returns the largest sample that came out. */
    float idle (std::initializer_list<int> blockLengths) const
    {
        float largest = 0.0f;
        juce::MidiBuffer midi;
        for (const auto n : blockLengths)
        {
            juce::AudioBuffer<float> buffer (2, std::max (n, 1));
            buffer.clear();
            buffer.setSize (2, n, true, true, true);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    largest = std::max (largest, std::abs (buffer.getSample (c, i)));
        }
        return largest;
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state) const
    {
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    juce::AudioPluginFormatManager manager; // owns the format, which must outlive the plug-in
    // Declared after the manager and therefore destroyed before it. Null when the bundle gave no
    // description or no instance could be made.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

/** A fresh plug-in at the position, ready to render as the renderer's processor is. */
std::unique_ptr<Hosted> preparedAt (Format format, float position)
{
    auto hosted = std::make_unique<Hosted> (format);
    if (hosted->plugin == nullptr)
        return nullptr;
    // The position goes in before preparing, so that a format which passes it on at once starts
    // there. For one that passes it on later, the leading silence covers the move.
    hosted->setControl (position);
    hosted->prepare();
    return hosted;
}

/** Silence, then a stereo drum pattern (a different one on each side). */
Channels drums (double seconds, unsigned seed)
{
    Channels out;
    for (unsigned side = 0; side < 2; ++side)
    {
        // Neighbouring seeds make the sides differ: seed 7 uses 7 and 8. Two takes that should
        // share no side need seeds at least two apart, as 7 and 9 are.
        auto pattern = drumsignals::pattern (rate, seconds, seed + side);
        // 4800 samples at 48 kHz are 100 ms, twice the length of the glide.
        pattern.insert (pattern.begin(), (size_t) leadSamples, 0.0f);
        out.push_back (std::move (pattern));
    }
    return out;
}

void writeWav (const juce::File& file, const Channels& audio)
{
    // A file output stream appends to a file that exists, which would leave the old audio in
    // front.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    // With 32 bits the framework writes floating-point samples, so the renderer gets the very
    // values the plug-in gets. A rounding format would break the comparisons that expect a
    // difference of zero.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A writer that was created owns the stream, so this pointer must let go of it or it would be
    // deleted twice. If creation failed, the assertion above has already returned and the stream
    // is still freed here.
    stream.release();
    const float* channels[] = { audio[0].data(), audio[1].data() };
    ASSERT_TRUE (writer->writeFromFloatArrays (channels, 2, (int) audio[0].size()));
}

Channels readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (file), true));
    // An empty result never compares as equal, because largestDifference gives infinity for it.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    Channels out;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        out.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return out;
}

/** What the renderer makes of the input, without latency compensation, as a host would hear it. */
Channels renderOffline (const Channels& input, const juce::StringArray& options)
{
    const auto in = scratch().getChildFile ("in.wav");
    const auto out = scratch().getChildFile ("out.wav");
    writeWav (in, input);
    // Each call uses the same two file names. Removing the old output keeps an earlier render from
    // being read as the result of this one.
    out.deleteFile();

    juce::StringArray command { ZARV_RENDER_BINARY, in.getFullPathName(), out.getFullPathName(),
                                "--no-latency-compensation" };
    command.addArray (options);
    juce::ChildProcess renderer;
    if (! renderer.start (command))
        return {};
    // Reading until the output ends waits for the renderer and keeps it from stalling on a full
    // pipe. The exit code means something only once the process has finished.
    const auto messages = renderer.readAllProcessOutput();
    if (renderer.getExitCode() != 0)
    {
        ADD_FAILURE() << "zarv-render failed: " << messages;
        return {};
    }
    return readWav (out);
}

Channels renderOffline (const Channels& input, float position, const juce::String& extra = {},
                        const juce::File& stateFile = {})
{
    // The extra option and the state file go together as a flag and its path; the file is ignored
    // when extra is empty.
    juce::StringArray options { "--zarv", juce::String (position) };
    if (extra.isNotEmpty())
        options.addArray ({ extra, stateFile.getFullPathName() });
    return renderOffline (input, options);
}

/** The largest difference between two renders, or infinity when their shapes differ. */
float largestDifference (const Channels& a, const Channels& b, size_t from = 0, size_t to = SIZE_MAX)
{
    if (a.size() != b.size() || a.empty() || a[0].size() != b[0].size())
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t s = from; s < std::min (to, a[c].size()); ++s)
            largest = std::max (largest, std::abs (a[c][s] - b[c][s]));
    return largest;
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};

#define ZARV_LOAD_OR_FAIL_AS(name, format, position)                                                         \
    const auto name = preparedAt (format, position);                                                         \
    ASSERT_NE (name, nullptr) << nameOf (format) << " bundle did not load"
#define ZARV_LOAD_OR_FAIL(name, position) ZARV_LOAD_OR_FAIL_AS (name, GetParam(), position)
} // namespace

TEST_P (HostedPlugin, ReportsItsLatencyAndItsOneParameter)
{
    ZARV_LOAD_OR_FAIL (hosted, 35.0f);
    hosted->render (drums (0.05, 1));
    EXPECT_EQ (hosted->plugin->getLatencySamples(), 6);
    EXPECT_EQ (hosted->plugin->getName(), "Zarv");
    EXPECT_FLOAT_EQ (hosted->control().getValue(), 0.35f);
    EXPECT_EQ (hosted->plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (hosted->plugin->getMainBusNumOutputChannels(), 2);
}

TEST (HostedDescription, FilesTheVST3UnderDynamicsAndNamesTheMaker)
{
    const auto loader = loaderFor (Format::vst3);
    const auto description = scan (*loader, Format::vst3);
    ASSERT_NE (description, nullptr) << "the VST3 bundle gives no description";
    EXPECT_EQ (description->category, "Fx|Dynamics|Stereo");
    EXPECT_EQ (description->manufacturerName, ZARV_MAKER_NAME);
    EXPECT_EQ (description->version, ZARV_VERSION);
}

TEST_P (HostedPlugin, RendersTheSameSamplesAsTheRenderer)
{
    const auto input = drums (1.5, 1);
    for (float position : { 0.0f, 35.0f, 60.0f, 100.0f })
    {
        ZARV_LOAD_OR_FAIL (hosted, position);
        // Neither side compensates for latency, so the samples line up as they are. A renderer
        // that failed gives infinity here and fails the test too.
        const auto difference = largestDifference (hosted->render (input), renderOffline (input, position));
        std::cout << "[ hosted   ] " << nameOf (GetParam()) << " at " << position
                  << ": largest difference from zarv-render " << difference << "\n";
        EXPECT_EQ (difference, 0.0f) << "at " << position;
    }
}

TEST_P (HostedPlugin, TakesAParameterChangeInTheMiddleOfARender)
{
    const auto input = drums (1.5, 3);
    const auto changeAt = leadSamples + (int) rate / 2;
    // Rounds down to the block in which render moves the control: 28800 / 512 is 56 whole blocks,
    // so the change is heard from sample 28672. Before it the render must equal the steady one
    // exactly.
    const auto blockOfChange = (size_t) (changeAt / blockSize * blockSize);

    ZARV_LOAD_OR_FAIL (hosted, 35.0f);
    const auto changed = hosted->render (input, changeAt, 80.0f);
    const auto steady = renderOffline (input, 35.0f);

    EXPECT_EQ (largestDifference (changed, steady, 0, blockOfChange), 0.0f);
    EXPECT_GT (largestDifference (changed, steady, blockOfChange), 0.01f);
    EXPECT_FLOAT_EQ (hosted->control().getValue(), 0.8f);

    // A plug-in restored from that moment carries the new setting.
    Hosted restored (GetParam());
    ASSERT_NE (restored.plugin, nullptr);
    // This instance was never given a position, so a value of 0.8 can only have come from the
    // state.
    restored.prepare();
    restored.restore (hosted->saveState());
    restored.render (drums (0.01, 1)); // an LV2 host learns the value from the plug-in's run
    EXPECT_FLOAT_EQ (restored.control().getValue(), 0.8f);
}

TEST_P (HostedPlugin, WhatAHostRunsBeforeTheAudioLeavesTheRenderersSamples)
{
    // The audio that follows is rendered as the renderer renders it alone: the silence a host
    // runs first (of any length, not a whole number of the engine's 50 ms measuring blocks),
    // with the calls hosts make meanwhile, changes nothing.
    const struct
    {
        const char* pattern;
        float preparedAt;
        std::function<float (const Hosted&)> beforeTheAudio;
    } patterns[] = {
        { "a stopped transport and a pre-roll", 35.0f,
          [] (const Hosted& h) {
              return h.idle ({ 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 317 });
          } },
        { "a zero-length block and a restart", 35.0f,
          [] (const Hosted& h)
          {
              const auto before = h.idle ({ 500, 0, 3 });
              h.prepare();
              return std::max (before, h.idle ({ 512, 265, 0 }));
          } },
        { "the setting sent while waiting", 60.0f,
          [] (const Hosted& h)
          {
              const auto before = h.idle ({ 512, 512, 476 });
              h.setControl (35.0f);
              return std::max (before, h.idle ({ 301 }));
          } },
    };

    const auto input = drums (1.5, 7);
    const auto reference = renderOffline (input, 35.0f);
    for (const auto& p : patterns)
    {
        ZARV_LOAD_OR_FAIL (hosted, p.preparedAt);
        EXPECT_EQ (p.beforeTheAudio (*hosted), 0.0f) << p.pattern << ": the silence came out as sound";
        EXPECT_EQ (largestDifference (hosted->render (input), reference), 0.0f) << p.pattern;
    }
}

TEST (HostedFormats, AgreeThroughAParameterChange)
{
    const auto input = drums (1.0, 5);
    std::vector<Channels> renders;
    if (builtFormats().size() < 2)
        GTEST_SKIP() << "this system's build has one plug-in format";
    for (auto format : builtFormats())
    {
        const auto hosted = preparedAt (format, 20.0f);
        ASSERT_NE (hosted, nullptr) << nameOf (format);
        renders.push_back (hosted->render (input, leadSamples + 12000, 90.0f));
    }
    EXPECT_EQ (largestDifference (renders[0], renders[1]), 0.0f);
}

TEST_P (HostedPlugin, StateCarriesTheParameterAndTheLearnedLevel)
{
    // The reference: the renderer learns from one take and renders the next from its state.
    const auto first = drums (2.0, 7);
    const auto second = drums (1.0, 9);
    const auto stateFile = scratch().getChildFile ("learned.state");
    // Run for the state file it writes; the audio is not needed.
    renderOffline (first, 60.0f, "--save-state", stateFile);
    const auto expected = renderOffline (second, 60.0f, "--state", stateFile);
    const auto unlearned = renderOffline (second, 60.0f);
    // Guards the test itself: if the learned level made no audible difference, a plug-in that
    // dropped it from its state would still match the reference.
    ASSERT_GT (largestDifference (expected, unlearned), 0.001f) << "the take taught nothing";

    ZARV_LOAD_OR_FAIL (learner, 60.0f);
    learner->render (first);
    const auto saved = learner->saveState();

    // A host may restore a state on either side of preparing, and the learned level must survive
    // both orders.
    for (const auto beforePrepare : { true, false })
    {
        const auto when = beforePrepare ? "restored before prepareToPlay" : "restored after prepareToPlay";
        Hosted hosted (GetParam());
        ASSERT_NE (hosted.plugin, nullptr);
        if (beforePrepare)
            hosted.restore (saved);
        hosted.prepare();
        if (! beforePrepare)
            hosted.restore (saved);

        const auto rendered = hosted.render (second);
        EXPECT_FLOAT_EQ (hosted.control().getValue(), 0.6f) << when;
        const auto difference = largestDifference (rendered, expected);
        std::cout << "[ hosted   ] " << nameOf (GetParam()) << " " << when
                  << ": largest difference from zarv-render --state " << difference << "\n";
        EXPECT_EQ (difference, 0.0f) << when;
    }
}

TEST (HostedLV2, AStateTextWithAHostileLengthPrefixIsRefusedAndThePluginKeepsItsState)
{
    // The LV2 state holds the processor's state as the framework's base64 text, whose length
    // prefix (before the dot) the wrapper once trusted: -1 or 4000000000 aborted the host.
    if (builtFormats().back() != Format::lv2)
        GTEST_SKIP() << "this system's build has no LV2 plug-in";
    Hosted hosted (Format::lv2);
    ASSERT_NE (hosted.plugin, nullptr);
    hosted.setControl (60.0f);
    hosted.prepare();
    hosted.render (drums (1.0, 3));
    const auto saved = hosted.saveState().toString();
    const auto prefixAt = saved.indexOf ("StateString");
    const auto open = saved.indexOfChar (prefixAt, '"') + 1;
    const auto close = saved.indexOfChar (open, '"');
    ASSERT_TRUE (prefixAt >= 0 && open > 0 && close > open) << saved;
    const auto text = saved.substring (open, close);
    const auto payload = text.fromFirstOccurrenceOf (".", false, false);

    const juce::String hostile[] = { "-1.AAAA",
                                     "4000000000.AAAA",
                                     "18446744073709551617.AAAA",
                                     "+8.AAAAAAAAAAA",
                                     " 8.AAAAAAAAAAA",
                                     ".AAAA",
                                     "9.",
                                     juce::String (payload.length()) + "." + payload,
                                     "0x10." + payload };
    for (const auto& prefixed : hostile)
    {
        const auto tampered = saved.replace (text, prefixed);
        hosted.restore (juce::MemoryBlock (tampered.toRawUTF8(), tampered.getNumBytesAsUTF8()));
        EXPECT_EQ (hosted.saveState().toString(), saved) << prefixed.substring (0, 40);
        EXPECT_FLOAT_EQ (hosted.control().getValue(), 0.6f) << prefixed.substring (0, 40);
    }
}

TEST_P (HostedPlugin, ANaNFromTheHostIsSavedAsThePositionThatPlays)
{
    // A host may hand the plug-in a NaN, which the framework's parameter passes on to the
    // processor (the framework's VST3 host does so only while the plug-in is not processing).
    ZARV_LOAD_OR_FAIL (learner, 60.0f);
    learner->render (drums (1.0, 3));
    const auto learned = learner->saveState();
    const auto input = drums (1.0, 5);

    std::vector<Channels> renders;
    std::vector<juce::MemoryBlock> saves;
    for (const auto withNaN : { false, true })
    {
        Hosted hosted (GetParam());
        ASSERT_NE (hosted.plugin, nullptr);
        hosted.restore (learned);
        if (withNaN)
            hosted.control().setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        hosted.prepare();
        renders.push_back (hosted.render (input));
        saves.push_back (hosted.saveState());
    }
    EXPECT_EQ (largestDifference (renders[0], renders[1]), 0.0f) << "the NaN plays as the setting before it";

    Hosted restored (GetParam());
    ASSERT_NE (restored.plugin, nullptr);
    restored.prepare();
    restored.restore (saves[1]);
    restored.render (drums (0.01, 1)); // an LV2 host learns the value from the plug-in's run
    EXPECT_FLOAT_EQ (restored.control().getValue(), 0.6f);
    EXPECT_EQ (restored.saveState().toString(), saves[0].toString());
}

namespace
{
using vst3hoststate::componentStateOf;
using vst3hoststate::withComponentState;

/** The framework's VST3 wrapper ends the component state with data of its own (the bypass), and
    a trailer that says where it starts: the processor's state, 8 zero bytes, that data, its size
    (8 bytes, little-endian) and "JUCEPrivateData". */
constexpr std::string_view trailerName = "JUCEPrivateData";

struct ComponentState
{
    juce::MemoryBlock processorState, privateData;
};

ComponentState split (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto sizeAt = component.getSize() - trailerName.size() - 8;
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + sizeAt);
    const auto privateAt = sizeAt - privateSize;
    return { { bytes, privateAt - 8 }, { bytes + privateAt, privateSize } };
}

juce::MemoryBlock join (const juce::MemoryBlock& processorState, const juce::MemoryBlock& privateData,
                        juce::uint64 claimedSize)
{
    juce::MemoryOutputStream out;
    out << processorState;
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) claimedSize);
    out.write (trailerName.data(), trailerName.size());
    return out.getMemoryBlock();
}

/** The framework's binary value tree: a type, properties and children, with counts as its
    compressed integers (a length byte, then that many bytes, little-endian). */
juce::MemoryBlock treeBytes (int depth, int claimedProperties = 0, int claimedChildren = 0)
{
    juce::MemoryOutputStream out;
    for (int level = 0; level < depth; ++level)
    {
        out.writeString (level == 0 ? juce::String (trailerName.data()) : "a");
        out.writeCompressedInt (0);
        out.writeCompressedInt (level + 1 < depth ? 1 : 0);
    }
    if (depth == 0)
    {
        out.writeString (trailerName.data());
        out.writeCompressedInt (claimedProperties);
        out.writeCompressedInt (claimedChildren);
    }
    return out.getMemoryBlock();
}

struct HostileTrailer
{
    const char* name;
    juce::MemoryBlock privateData;
    // The size the trailer claims, from the data's true size and the most that fits in front.
    juce::uint64 (*claim) (juce::uint64 dataSize, juce::uint64 mostThatFits);
};

[[maybe_unused]] void PrintTo (const HostileTrailer& trailer, std::ostream* out)
{
    *out << trailer.name;
}

constexpr auto trueSize = [] (juce::uint64 dataSize, juce::uint64) { return dataSize; };

class HostedVST3Trailer : public testing::TestWithParam<HostileTrailer>
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};
} // namespace

TEST_P (HostedVST3Trailer, IsIgnoredAndTheProcessorsOwnStateRestored)
{
    // What a session remembers: a setting and a learned level, saved through the host.
    ZARV_LOAD_OR_FAIL_AS (learner, Format::vst3, 60.0f);
    learner->render (drums (1.0, 3));
    const auto saved = learner->saveState();
    const auto component = componentStateOf (saved);
    ASSERT_GT (component.getSize(), trailerName.size() + 16);
    const auto parts = split (component);
    ASSERT_EQ (join (parts.processorState, parts.privateData, parts.privateData.getSize()), component);

    const auto& trailer = GetParam();
    const auto dataSize = (juce::uint64) trailer.privateData.getSize();
    const auto claimed = trailer.claim (dataSize, parts.processorState.getSize() + dataSize);
    const auto hostileComponent = join (parts.processorState, trailer.privateData, claimed);
    const auto hostile = withComponentState (saved, hostileComponent.getData(), hostileComponent.getSize());

    ZARV_LOAD_OR_FAIL_AS (hosted, Format::vst3, 35.0f);
    hosted->restore (hostile);
    EXPECT_FLOAT_EQ (hosted->control().getValue(), 0.6f);
    EXPECT_FALSE (hosted->plugin->getBypassParameter()->getValue() > 0.5f);
    EXPECT_EQ (componentStateOf (hosted->saveState()), component);
}

INSTANTIATE_TEST_SUITE_P (
    Hostile, HostedVST3Trailer,
    testing::Values (
        // Sizes that do not fit in front of the trailer: read outside the state, or lose it.
        HostileTrailer { "SizeOf2To31Minus1", treeBytes (1), [] (auto, auto) { return 0x7fffffffull; } },
        HostileTrailer { "SizeOf2To32Minus1", treeBytes (1), [] (auto, auto) { return 0xffffffffull; } },
        HostileTrailer { "SizeOf2To64Minus1", treeBytes (1), [] (auto, auto) { return ~0ull; } },
        HostileTrailer { "SizeReaching40BytesBeforeTheState", treeBytes (1),
                         [] (auto, juce::uint64 mostThatFits) { return mostThatFits + 8 + 40; } },
        HostileTrailer { "SizeOneMoreThanFits", treeBytes (1),
                         [] (auto, juce::uint64 mostThatFits) { return mostThatFits + 1; } },
        // Sizes that fit, around data the wrapper never writes.
        HostileTrailer { "SizeOneLongerThanTheData", treeBytes (1),
                         [] (juce::uint64 dataSize, auto) { return dataSize + 1; } },
        HostileTrailer { "SizeShorterThanTheData", treeBytes (1), [] (auto, auto) { return 3ull; } },
        HostileTrailer { "DataNested200000Deep", treeBytes (200000), trueSize },
        HostileTrailer { "DataClaiming2To31Children", treeBytes (0, 0, 0x7fffffff), trueSize },
        HostileTrailer { "DataClaiming2To31Properties", treeBytes (0, 0x7fffffff, 0), trueSize },
        HostileTrailer { "DataClaimingNegativeCounts", treeBytes (0, -5, -5), trueSize },
        HostileTrailer { "NoData", {}, trueSize }),
    [] (const testing::TestParamInfo<HostileTrailer>& trailer) { return std::string (trailer.param.name); });

TEST (HostedVST3, ASoundTrailerStillRestoresTheBypass)
{
    ZARV_LOAD_OR_FAIL_AS (original, Format::vst3, 60.0f);
    auto* bypass = original->plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    original->render (drums (0.1, 3));
    const auto saved = original->saveState();

    ZARV_LOAD_OR_FAIL_AS (restored, Format::vst3, 35.0f);
    restored->restore (saved);
    EXPECT_FLOAT_EQ (restored->control().getValue(), 0.6f);
    EXPECT_EQ (restored->plugin->getBypassParameter()->getValue(), 1.0f);
}

TEST_P (HostedPlugin, SweepGivesOnlyNormalBoundedSamples)
{
    using validator::Signal;
    validator::SweepPlan plan;
    plan.fixedSizePasses = 1;
    plan.randomBlocksPerPhase = 12;
    plan.beyondPreparedSize = false; // a host never sends more than it prepared

    // The LV2 description declares stereo ports only; a VST3 host may ask for mono.
    const auto layouts = GetParam() == Format::vst3 ? std::vector<int> { 1, 2 } : std::vector<int> { 2 };
    validator::SweepFigures all;
    for (double sweepRate : { 22050.0, 48000.0, 192000.0 })
        for (auto signal : { Signal::noise, Signal::silence, Signal::drums, Signal::fullScaleSquare })
            for (auto numChannels : layouts)
            {
                const auto name = std::to_string ((int) sweepRate) + " Hz " + nameOf (signal) + " " +
                                  std::to_string (numChannels) + " channels";
                // A new instance for each combination, so no learned level or filter history
                // passes from one signal or rate to the next. That makes 24 instances for VST3 and
                // 12 for LV2.
                Hosted hosted (GetParam());
                ASSERT_NE (hosted.plugin, nullptr);
                // The channel layout is set before the sweep begins, while the plug-in has not
                // been prepared.
                ASSERT_TRUE (validator::setMainLayout (*hosted.plugin, numChannels)) << name;
                validator::AudioProcessorTarget target (*hosted.plugin);
                const auto figures = validator::runSweep (target, { sweepRate, signal, numChannels }, plan);
                EXPECT_EQ (figures.nonFinite, 0) << name;
                EXPECT_EQ (figures.subnormal, 0) << name;
                EXPECT_LE (figures.largestMagnitude, validator::outputBound) << name;
                all.add (figures);
            }
    std::cout << "[ sweep    ] " << nameOf (GetParam()) << ": " << all.blocks << " blocks, "
              << all.samplesChecked << " samples checked, " << all.nonFinite << " non-finite, "
              << all.subnormal << " subnormal, largest " << all.largestMagnitude << "\n";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (builtFormats()),
                          [] (const testing::TestParamInfo<Format>& format)
                          { return nameOf (format.param); });
