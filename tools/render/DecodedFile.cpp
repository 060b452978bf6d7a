#include "DecodedFile.h"

#include "HeaderClaims.h"
#include "OggLinks.h"

#include <sndfile.h>

#include <cstring>
#include <vector>

namespace render
{
const char* const readFormatsText = "WAV, AIFF, FLAC or Ogg Vorbis";

namespace
{
// More than any file holds, and far from wrapping round when latency is added to it.
constexpr juce::int64 mostClaimedFrames = (juce::int64) 1 << 62;

/** The part of the input that the decoder sees as its file: one stream of a chained Ogg file, or
    the whole input. */
struct ByteWindow
{
    InputBytes* bytes;
    juce::int64 begin, length;
    juce::int64 position = 0;
};

// The decoder's file calls, on a window of the input. C linkage, as the C library calls them.
extern "C"
{
    static sf_count_t windowLength (void* window)
    {
        return static_cast<ByteWindow*> (window)->length;
    }

    static sf_count_t windowSeek (sf_count_t offset, int whence, void* opaque)
    {
        auto& window = *static_cast<ByteWindow*> (opaque);
        const auto base = whence == SEEK_CUR ? window.position : whence == SEEK_END ? window.length : 0;
        window.position = juce::jlimit ((juce::int64) 0, window.length, base + offset);
        return window.position;
    }

    static sf_count_t windowRead (void* destination, sf_count_t count, void* opaque)
    {
        auto& window = *static_cast<ByteWindow*> (opaque);
        const auto wanted = juce::jmin ((juce::int64) count, window.length - window.position);
        const auto got =
            wanted > 0 ? window.bytes->read (window.begin + window.position, destination, wanted) : 0;
        if (got <= 0)
            return 0;
        window.position += got;
        return got;
    }

    static sf_count_t windowWrite (const void*, sf_count_t, void*)
    {
        return 0;
    }

    static sf_count_t windowTell (void* window)
    {
        return static_cast<ByteWindow*> (window)->position;
    }
}

/** The file types that reach the decoder at all, by their first bytes, so that no other of its
    parsers ever sees an input. */
bool hasReadSignature (InputBytes& bytes)
{
    unsigned char start[12] = {};
    if (bytes.read (0, start, sizeof (start)) < 4)
        return false;
    const auto at = [&start] (int offset, const char* text)
    { return std::memcmp (start + offset, text, 4) == 0; };
    return ((at (0, "RIFF") || at (0, "RF64")) && at (8, "WAVE")) ||
           (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC"))) || at (0, "fLaC") || at (0, "OggS");
}

bool isReadContainer (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
        return true;
    default:
        return false;
    }
}

/** The bytes of one frame's sample of an uncompressed encoding; 0 for a compressed one. */
int bytesPerSample (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool isReadEncoding (int format)
{
    const auto container = format & SF_FORMAT_TYPEMASK;
    const auto encoding = format & SF_FORMAT_SUBMASK;
    if (container == SF_FORMAT_OGG)
        return encoding == SF_FORMAT_VORBIS;
    if (container == SF_FORMAT_FLAC)
        return encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_24;
    return bytesPerSample (format) > 0;
}

juce::String encodingName (int format)
{
    SF_FORMAT_INFO info {};
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

/** One file (or one stream of a chain) open in the decoder. */
class SoundFile
{
public:
    SoundFile (InputBytes& bytes, juce::int64 begin, juce::int64 length) : window { &bytes, begin, length }
    {
        SF_VIRTUAL_IO calls { windowLength, windowSeek, windowRead, windowWrite, windowTell };
        handle = sf_open_virtual (&calls, SFM_READ, &facts, &window);
    }

    ~SoundFile()
    {
        if (handle != nullptr)
            sf_close (handle);
    }

    bool isOpen() const noexcept { return handle != nullptr; }
    const SF_INFO& info() const noexcept { return facts; }

    /** Why it did not open: the decoder's own words. */
    static juce::String openFailure() { return sf_strerror (nullptr); }

    /** Interleaved frames into `destination`: how many, fewer at the end or at damage. */
    int readFrames (float* destination, int frames)
    {
        return (int) sf_readf_float (handle, destination, frames);
    }

private:
    ByteWindow window;
    SF_INFO facts {};
    SNDFILE* handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SoundFile)
};

struct Stream
{
    juce::int64 begin, length;
};

/** The streams decoded one after another, converted to the block's channels. */
class DecodedInput : public AudioInput
{
public:
    DecodedInput (std::unique_ptr<InputBytes> input, std::vector<Stream> inOrder, int channels)
        : bytes (std::move (input)), streams (std::move (inOrder)), numChannels (channels),
          interleaved ((size_t) (chunkFrames * channels))
    {
    }

    int read (juce::AudioBuffer<float>& block) override
    {
        const auto wanted = block.getNumSamples();
        auto done = 0;
        while (done < wanted && refill())
        {
            const auto count = juce::jmin (wanted - done, available - used);
            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                auto* out = block.getWritePointer (c, done);
                const auto* in = interleaved.data() + used * numChannels + juce::jmin (c, numChannels - 1);
                for (int i = 0; i < count; ++i)
                    out[i] = in[i * numChannels];
            }
            used += count;
            done += count;
        }
        block.clear (done, wanted - done);
        return done;
    }

    /** Whether anything decodes at all, found before the first block is asked for. */
    bool hasAudio() { return refill(); }

private:
    static constexpr int chunkFrames = 4096;

    /** Makes frames available: false once every stream has ended. */
    bool refill()
    {
        while (used == available)
        {
            if (current == nullptr || ended)
            {
                if (nextStream == streams.size())
                    return false;
                const auto& stream = streams[nextStream++];
                current = std::make_unique<SoundFile> (*bytes, stream.begin, stream.length);
                ended = ! current->isOpen();
                continue;
            }
            available = current->readFrames (interleaved.data(), chunkFrames);
            used = 0;
            ended = available <= 0;
            available = juce::jmax (0, available);
        }
        return true;
    }

    std::unique_ptr<InputBytes> bytes;
    std::vector<Stream> streams;
    int numChannels;
    std::vector<float> interleaved;
    std::unique_ptr<SoundFile> current;
    size_t nextStream = 0;
    bool ended = false;
    int available = 0, used = 0;
};

juce::String describeLayout (const SF_INFO& info)
{
    return juce::String (info.channels) + (info.channels == 1 ? " channel" : " channels") + " at " +
           juce::String (info.samplerate) + " Hz";
}

juce::Result channelsRefused (const juce::String& shownName, int channels)
{
    return juce::Result::fail (shownName + " has " + juce::String (channels) +
                               " channels; only mono and stereo files can be rendered");
}
} // namespace

juce::Result openDecodedFile (std::unique_ptr<InputBytes> bytes, const juce::String& shownName,
                              RenderSource& source)
{
    const auto cannotRead = [&shownName] (const juce::String& why)
    { return juce::Result::fail ("cannot read " + shownName + ": " + why); };

    if (! hasReadSignature (*bytes))
        return cannotRead ("not a readable " + juce::String (readFormatsText) + " file");

    const auto claims = readHeaderClaims (*bytes);
    const auto starts = oggLinkStarts (*bytes);
    std::vector<Stream> streams;
    for (size_t i = 0; i < starts.size(); ++i)
        streams.push_back (
            { starts[i], (i + 1 < starts.size() ? starts[i + 1] : bytes->size()) - starts[i] });

    SF_INFO first {};
    juce::int64 claimedFrames = 0;
    for (const auto& stream : streams)
    {
        const SoundFile file (*bytes, stream.begin, stream.length);
        if (! file.isOpen())
        {
            // The decoder refuses many channels in its own words; the count is what the user needs.
            if (claims.numChannels && *claims.numChannels > 2)
                return channelsRefused (shownName, *claims.numChannels);
            return cannotRead ("it holds no audio that can be decoded (the decoder says: " +
                               SoundFile::openFailure().trimCharactersAtEnd (".") + ")");
        }

        const auto& info = file.info();
        if (&stream == &streams.front())
        {
            if (! isReadContainer (info.format))
                return cannotRead ("not a readable " + juce::String (readFormatsText) + " file");
            if (! isReadEncoding (info.format))
                return cannotRead ("its encoding (" + encodingName (info.format) + ") is not read");
            if (info.channels != 1 && info.channels != 2)
                return channelsRefused (shownName, info.channels);
            if (info.samplerate <= 0)
                return cannotRead ("its header gives no usable sample rate");
            first = info;
        }
        else if (info.channels != first.channels || info.samplerate != first.samplerate ||
                 info.format != first.format)
            return cannotRead ("it is a chain of Ogg streams that differ (" + describeLayout (first) +
                               ", then " + describeLayout (info) + "); only a chain of one kind is read");
        // A stream of unknown length claims the most there is; the sum must not wrap round.
        claimedFrames +=
            juce::jlimit ((juce::int64) 0, mostClaimedFrames - claimedFrames, (juce::int64) info.frames);
    }

    // The header's own claim counts where the decoder believes less of it, so that a file cut
    // short is reported as such.
    if (const auto sampleBytes = bytesPerSample (first.format); claims.audioBytes && sampleBytes > 0)
        claimedFrames = juce::jmax (claimedFrames, *claims.audioBytes / (sampleBytes * first.channels));

    auto input = std::make_unique<DecodedInput> (std::move (bytes), std::move (streams), first.channels);
    if (! input->hasAudio())
        return cannotRead ("it holds no audio that can be decoded");

    source.audio = std::move (input);
    source.sampleRate = first.samplerate;
    source.numChannels = first.channels;
    source.lengthInSamples = claimedFrames;
    source.shownName = shownName;
    return juce::Result::ok();
}
} // namespace render
