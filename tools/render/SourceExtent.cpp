/*
 * Finds how much audio a file really holds from its bytes, not from the length its header claims.
 * For WAV and AIFF, one walk over the chunks collects the facts, and the frame count and the
 * encoding check each run that walk anew and pick what they need. A FLAC file is instead decoded
 * from start to end, with callbacks that tally frames into a struct on the caller's stack. An
 * empty result means the file could not be judged, which callers must keep apart from a count of
 * zero.
 */
#include "SourceExtent.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <memory>

namespace render
{
namespace
{
struct Layout
{
    bool bigEndian;         // AIFF's chunk sizes are big-endian, WAV's little-endian
    const char* audioChunk; // "data" or "SSND"
    const char* formatChunk;
};

// Built from shifts, so the result does not depend on the machine's byte order. Each byte is
// widened to unsigned first, since a byte of 0x80 or more shifted by 24 would not fit a signed
// int. The bytes 00 00 01 00 give 256 big-endian and 65536 little-endian.
std::uint32_t read32 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) |
                           ((std::uint32_t) p[2] << 8) | p[3]
                     : ((std::uint32_t) p[3] << 24) | ((std::uint32_t) p[2] << 16) |
                           ((std::uint32_t) p[1] << 8) | p[0];
}

std::uint32_t read16 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? ((std::uint32_t) p[0] << 8) | p[1] : ((std::uint32_t) p[1] << 8) | p[0];
}
/** What the chunks of an uncompressed file say about its audio. */
struct ChunkFacts
{
    // Empty when no usable format chunk was met; zero when the format is known but no whole frame
    // follows.
    std::optional<juce::int64> framesPresent;
    int wavFormat = 0; // WAV's format code (1 PCM, 3 floating point, 0xfffe extensible); 0 for AIFF
    int bitsPerSample = 0;
};

std::optional<ChunkFacts> readChunks (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    unsigned char header[12];
    if (in.read (header, 12) != 12)
        return {};

    Layout layout;
    if (std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0)
        layout = { false, "data", "fmt " };
    else if (std::memcmp (header, "FORM", 4) == 0 &&
             (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0))
        layout = { true, "SSND", "COMM" };
    else
        return {};

    ChunkFacts facts;
    const auto fileSize = in.getTotalLength();
    juce::int64 bytesPerFrame = 0;
    // Starts past the 12-byte file header and needs 8 bytes for a chunk's id and size. The
    // position is 64-bit, so a size near 4 GiB cannot wrap it, and each pass moves on by at least
    // 8, so an empty chunk cannot stall the walk.
    for (auto at = (juce::int64) 12; at + 8 <= fileSize;)
    {
        unsigned char chunk[8 + 18];
        if (! in.setPosition (at) || in.read (chunk, 8) != 8)
            return {};
        const auto size = (juce::int64) read32 (chunk + 4, layout.bigEndian);
        const auto body = at + 8;

        if (std::memcmp (chunk, layout.formatChunk, 4) == 0)
        {
            // Both formats' fields below lie in the first 16 bytes (a plain WAV's whole chunk).
            if (in.read (chunk + 8, 18) < 16)
                return {};
            // WAV: the block align; AIFF: channels times the bytes of one sample.
            bytesPerFrame = layout.bigEndian ? (juce::int64) read16 (chunk + 8, true) *
                                                   ((read16 (chunk + 14, true) + 7) / 8)
                                             : (juce::int64) read16 (chunk + 20, false);
            if (! layout.bigEndian)
            {
                facts.wavFormat = (int) read16 (chunk + 8, false);
                facts.bitsPerSample = (int) read16 (chunk + 22, false);
            }
        }
        else if (std::memcmp (chunk, layout.audioChunk, 4) == 0)
        {
            // Without a frame size, because the format chunk is missing, late or holds zeros, the
            // bytes cannot be counted, and the division below would be by zero.
            if (bytesPerFrame <= 0)
                return {};
            auto start = body;
            if (layout.bigEndian)
            {
                // An SSND body opens with a 4-byte offset and a 4-byte block size; the samples
                // start after both, plus the offset.
                unsigned char offset[4];
                if (in.read (offset, 4) != 4)
                    return {};
                start += 8 + (juce::int64) read32 (offset, true);
            }
            // Ends at the file's end or the chunk's, whichever comes first. For 16-bit stereo with
            // samples from byte 44, a claimed size of 4000 and a file of 1044 bytes, that is 1044
            // - 44 = 1000 bytes, or 250 frames. The division drops a partial last frame, and an
            // offset past the end gives a negative length that is raised to 0.
            const auto available = juce::jmin (fileSize, body + size) - start;
            facts.framesPresent = juce::jmax ((juce::int64) 0, available) / bytesPerFrame;
            return facts;
        }
        at = body + size + (size & 1); // chunks are padded to even sizes
    }

    // The file ends before its audio: a copy cut short.
    if (bytesPerFrame > 0)
        facts.framesPresent = 0;
    return facts;
}
} // namespace

std::optional<juce::int64> framesInFile (const juce::File& file)
{
    const auto facts = readChunks (file);
    return facts ? facts->framesPresent : std::nullopt;
}

std::optional<juce::String> unsupportedWavEncoding (const juce::File& file)
{
    constexpr int floatingPoint = 3, extensible = 0xfffe;
    const auto facts = readChunks (file);
    // AIFF files do not match, as their format code stays 0.
    if (facts && (facts->wavFormat == floatingPoint || facts->wavFormat == extensible) &&
        facts->bitsPerSample == 64)
        return juce::String ("64-bit floating-point");
    return {};
}

std::optional<FlacDecoding> decodeFlac (const juce::File& file)
{
    struct Counting
    {
        FlacDecoding decoding;
        bool sawStream = false;
    } counting;

    // The callbacks capture nothing, so they convert to the plain function pointers the C library
    // takes; their state arrives through client. The block size counts samples per channel, so it
    // adds frames whatever the number of channels.
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*,
                           void* client) -> FLAC__StreamDecoderWriteStatus
    {
        auto& c = *static_cast<Counting*> (client);
        if (! c.decoding.damaged)
            c.decoding.framesDecoded += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto metadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<Counting*> (client)->sawStream = true;
    };
    // A bad frame is given out as silence after this call: it and everything after are left out.
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    { static_cast<Counting*> (client)->decoding.damaged = true; };

    // Declared after counting, so the decoder is deleted before the struct its callbacks point to
    // goes away.
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    if (decoder == nullptr ||
        FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), write, metadata,
                                        error, &counting) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    const auto finished = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    // Asked after decoding, because the metadata callback runs during it. No STREAMINFO block
    // means this is not a FLAC stream, rather than a damaged one.
    if (! counting.sawStream)
        return {};
    if (! finished || FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM)
        counting.decoding.damaged = true;
    return counting.decoding;
}
} // namespace render
