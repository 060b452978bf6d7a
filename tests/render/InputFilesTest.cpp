/*
 * Builds short WAV and Ogg Vorbis files in memory, some with headers that contradict their
 * contents, and runs the renderer binary on each as a child process. A table pairs a function that
 * makes a file's bytes with the outcome expected: exit code, a part of stderr, frames and
 * channels. One parameterised test writes the bytes to a scratch directory, renders them with
 * --bypass and compares. The integer tone is computed by the same function for the input and for
 * the check, so PCM output is compared sample by sample, while the Vorbis cases are checked by
 * length and channel count.
 */
#include "ChildRun.h"
#include "DrumPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>

namespace
{
constexpr int rate = 48000;
constexpr int frames = 48000;

// A tone whose samples use `validBits` of a `containerBits` sample, as a recorder with fewer
// valid bits than its container writes them (the low bits zero).
int sampleAt (int frame, int channel, int containerBits, int validBits)
{
    // The tone peaks at half of full scale, so no value overflows its container. Flooring to a
    // multiple of step clears the unused low bits: for 12 bits in 16, step is 16 and 1000.7
    // becomes 62 * 16 = 992. Negative values round down as well, so -5 becomes -16.
    const auto full = std::sin (0.05 * frame + channel) * 0.5 * (double) (1 << (containerBits - 1));
    const auto step = 1 << (containerBits - validBits);
    return (int) std::floor (full / step) * step;
}

// The size field takes claimedSize whatever the body holds, which lets a case write a header that
// lies. An odd body gets a padding byte that the size does not count, as RIFF asks.
juce::MemoryBlock chunk (const char* tag, const juce::MemoryBlock& body, std::uint32_t claimedSize)
{
    juce::MemoryOutputStream out;
    out.write (tag, 4);
    out.writeInt ((int) claimedSize);
    out << body;
    if (body.getSize() % 2 != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock chunk (const char* tag, const juce::MemoryBlock& body)
{
    return chunk (tag, body, (std::uint32_t) body.getSize());
}

struct WavFormat
{
    int code = 1; // 1 PCM, 3 floating point, 7 mu-law
    int channels = 1;
    int blockAlign = 2;
    int bitsPerSample = 16;
};

juce::MemoryBlock fmtChunk (const WavFormat& format)
{
    juce::MemoryOutputStream body;
    body.writeShort ((short) format.code);
    body.writeShort ((short) format.channels);
    body.writeInt (rate);
    // Multiplied in 64 bits because the product can leave the range of int: a block align of 65534
    // gives 3145632000, which fits the unsigned 32-bit field only.
    body.writeInt ((int) (std::uint32_t) ((juce::int64) rate * format.blockAlign)); // as a header keeps it
    body.writeShort ((short) format.blockAlign);
    body.writeShort ((short) format.bitsPerSample);
    return chunk ("fmt ", body.getMemoryBlock());
}

/** Samples of `containerBits` packed one after another, little-endian, as a plain WAV keeps them. */
juce::MemoryBlock pcm (int channels, int containerBits, int validBits)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto value = sampleAt (i, c, containerBits, validBits);
            for (int b = 0; b < containerBits / 8; ++b)
                out.writeByte ((char) ((value >> (8 * b)) & 0xff));
        }
    return out.getMemoryBlock();
}

/** The 16-bit tone's values as 64-bit floating point samples. */
juce::MemoryBlock doubles (int channels)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeDouble (sampleAt (i, c, 16, 16) / 32768.0);
    return out.getMemoryBlock();
}

// A claimedSize of 0 stands for the true size, counted from "WAVE" on, without the eight bytes of
// kind and size.
juce::MemoryBlock riff (const char* kind, std::initializer_list<juce::MemoryBlock> chunks,
                        std::uint32_t claimedSize = 0)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (const auto& c : chunks)
        body << c;
    juce::MemoryOutputStream out;
    out.write (kind, 4);
    out.writeInt ((int) (claimedSize != 0 ? claimedSize : (std::uint32_t) body.getDataSize()));
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock oggVorbis (int channels, double seconds)
{
    juce::MemoryBlock bytes;
    // The writer owns the stream and writes the stream's last pages as it goes.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (
        new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels, 16, {}, 5));
    const auto audio = render::makeDrumPattern (rate, channels, seconds);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer, and the stream with it, must go before the block is returned: only then are the
    // last pages written and the block trimmed to its real length.
    writer.reset();
    return bytes;
}

juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    auto both = a;
    both.append (b.getData(), b.getSize());
    return both;
}

// The CRC that Ogg pages carry: highest bit first, starting from 0, with no final inversion. A
// single byte 0x01 is shifted seven times to 0x80000000, and the eighth step yields 0x04c11db7.
std::uint32_t oggChecksum (const unsigned char* page, size_t size)
{
    std::uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (std::uint32_t) page[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** The file with its last page's granule position (the stream's claimed length) replaced. */
juce::MemoryBlock withLastGranule (juce::MemoryBlock ogg, juce::int64 granule)
{
    auto* bytes = static_cast<unsigned char*> (ogg.getData());
    size_t last = 0;
    for (size_t i = 0; i + 4 <= ogg.getSize(); ++i)
        if (std::memcmp (bytes + i, "OggS", 4) == 0)
            last = i;
    // The last page is taken to run to the end of the file. Its bytes 6 to 13 hold the granule,
    // lowest first: 208 * 48000 = 9984000 (0x985800) goes in as 00 58 98 and five zeros.
    auto* page = bytes + last;
    for (int b = 0; b < 8; ++b)
        page[6 + b] = (unsigned char) ((granule >> (8 * b)) & 0xff);
    // The checksum covers its own field as zeros, so the old one is cleared first. Without a fresh
    // checksum a decoder would drop the page as damaged, and the false granule would never be
    // seen.
    std::memset (page + 22, 0, 4);
    const auto crc = oggChecksum (page, ogg.getSize() - last);
    for (int b = 0; b < 4; ++b)
        page[22 + b] = (unsigned char) ((crc >> (8 * b)) & 0xff);
    return ogg;
}

// RF64 keeps its real sizes here as 64-bit values, for files whose 32-bit size fields cannot hold
// them. The closing zero says that no table of further chunk sizes follows.
juce::MemoryBlock ds64Chunk (std::uint64_t dataBytes)
{
    juce::MemoryOutputStream body;
    body.writeInt64 ((juce::int64) dataBytes * 2); // the RIFF size
    body.writeInt64 ((juce::int64) dataBytes);
    body.writeInt64 ((juce::int64) dataBytes / 2); // sample count
    body.writeInt (0);
    return chunk ("ds64", body.getMemoryBlock());
}

struct InputCase
{
    // Also the test's name, through CaseName, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // A function, so that a case's data is built when its test runs and not when the table is
    // initialised.
    std::function<juce::MemoryBlock()> bytes;
    const char* extension;
    int exitCode;
    const char* message; // a part of stderr: the warning or the refusal; empty for none
    int framesOut;       // for a render: -1 for "as far as the Vorbis stream decodes"
    int containerBits;   // the PCM cases: every sample is checked; 0 for none
    int validBits;
    int channels;
};

// GoogleTest finds this by its name and prints the case with it; otherwise it would dump the bytes
// of the struct.
void PrintTo (const InputCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

const WavFormat mono16 { 1, 1, 2, 16 };
// The block align gives the container: 4 bytes for 2 channels is 16 bits a sample, of which 12 are
// valid. Likewise 6 bytes below make 24 bits with 20 valid.
const WavFormat stereo12In16 { 1, 2, 4, 12 };
const WavFormat stereo20In24 { 1, 2, 6, 20 };

const char* const shorterThanClaimed = "shorter than its header claims";
const char* const nothingDecodes = "no audio that can be decoded";

const InputCase inputCases[] = {
    // Read whole, as they are.
    { "Plain12BitsIn16",
      [] {
          return riff ("RIFF", { fmtChunk (stereo12In16), chunk ("data", pcm (2, 16, 12)) });
      },
      ".wav", 0, "", frames, 16, 12, 2 },
    { "Plain20BitsIn24",
      [] {
          return riff ("RIFF", { fmtChunk (stereo20In24), chunk ("data", pcm (2, 24, 20)) });
      },
      ".wav", 0, "", frames, 24, 20, 2 },
    { "BlockAlignLargerThanAFrame",
      [] {
          // A mono 16-bit frame takes 2 bytes. Dividing the 96000 data bytes by the claimed 2000
          // would find 48 frames instead of 48000.
          return riff ("RIFF", { fmtChunk ({ 1, 1, 2000, 16 }), chunk ("data", pcm (1, 16, 16)) });
      },
      ".wav", 0, "", frames, 16, 16, 1 },
    { "DoubleFloat",
      [] {
          // The doubles are 16-bit values divided by 32768, which a float holds exactly, so this
          // case is checked as 16-bit PCM.
          return riff ("RIFF", { fmtChunk ({ 3, 2, 16, 64 }), chunk ("data", doubles (2)) });
      },
      ".wav", 0, "", frames, 16, 16, 2 },
    { "ChainOfTwoStereoOggStreams", [] { return joined (oggVorbis (2, 1.0), oggVorbis (2, 2.0)); }, ".ogg", 0,
      "", 3 * frames, 0, 0, 2 },
    // Rendered as far as they decode, with the warning.
    { "BlockAlignZeroAndADataSizeOf175Seconds",
      [] {
          // The header claims 175 * 48000 * 2 = 16800000 bytes of data, and 96000 follow.
          return riff ("RIFF",
                       { fmtChunk ({ 1, 1, 0, 16 }), chunk ("data", pcm (1, 16, 16), 175u * rate * 2) });
      },
      ".wav", 0, shorterThanClaimed, frames, 16, 16, 1 },
    { "Rf64ClaimingATerabyte",
      []
      {
          return riff ("RF64",
                       { ds64Chunk (1000000000000ull), fmtChunk (mono16),
                         chunk ("data", pcm (1, 16, 16), 0xffffffffu) },
                       0xffffffffu);
      },
      ".wav", 0, shorterThanClaimed, frames, 16, 16, 1 },
    { "OggWhoseLastGranuleClaims208Seconds", [] { return withLastGranule (oggVorbis (2, 3.0), 208 * rate); },
      ".ogg", 0, shorterThanClaimed, -1, 0, 0, 2 },
    { "OggWhoseLastGranuleIs2To40",
      [] { return withLastGranule (oggVorbis (2, 3.0), (juce::int64) 1 << 40); }, ".ogg", 0,
      shorterThanClaimed, -1, 0, 0, 2 },
    // Refused with a message.
    { "DataChunkBeforeFmtChunk",
      [] {
          return riff ("RIFF", { chunk ("data", pcm (1, 16, 16)), fmtChunk (mono16) });
      },
      ".wav", 1, nothingDecodes, 0, 0, 0, 0 },
    { "OggChainOfStereoThenMono", [] { return joined (oggVorbis (2, 1.0), oggVorbis (1, 1.0)); }, ".ogg", 1,
      "chain of Ogg streams that differ (2 channels at 48000 Hz, then 1 channel", 0, 0, 0, 0 },
    { "OggChainOfMonoThenStereo", [] { return joined (oggVorbis (1, 1.0), oggVorbis (2, 1.0)); }, ".ogg", 1,
      "chain of Ogg streams that differ (1 channel at 48000 Hz, then 2 channels", 0, 0, 0, 0 },
    { "SixtyFiveThousandChannels",
      []
      {
          // The true block align, 131070, does not fit 16 bits, and the mask leaves 65534. The
          // data is four silent frames of 131070 bytes.
          return riff ("RIFF", { fmtChunk ({ 1, 65535, 65535 * 2 & 0xffff, 16 }),
                                 chunk ("data", juce::MemoryBlock (65535 * 8, true)) });
      },
      ".wav", 1, "has 65535 channels; only mono and stereo", 0, 0, 0, 0 },
    { "MuLawEncoding",
      [] {
          return riff ("RIFF", { fmtChunk ({ 7, 1, 1, 8 }), chunk ("data", juce::MemoryBlock (4800, true)) });
      },
      ".wav", 1, "its encoding (U-Law) is not read", 0, 0, 0, 0 },
    { "SampleRateOf1000Hz",
      []
      {
          auto wav = riff ("RIFF", { fmtChunk (mono16), chunk ("data", pcm (1, 16, 16)) });
          // The sample rate starts at byte 24: 12 bytes of RIFF header, 8 of chunk header, then 2
          // each for code and channels. Byte 27 is already zero for 48000 Hz.
          static_cast<char*> (wav.getData())[24] = (char) 0xe8; // 1000 Hz, little-endian
          static_cast<char*> (wav.getData())[25] = (char) 0x03;
          static_cast<char*> (wav.getData())[26] = 0;
          return wav;
      },
      ".wav", 1, "its sample rate, 1000 Hz, is outside", 0, 0, 0, 0 },
};

class RenderInputFile : public ::testing::TestWithParam<InputCase>
{
};
} // namespace

// Each file rendered bypassed, where OUT is IN: the frames that come out are the frames read.
TEST_P (RenderInputFile, IsReadWholeOrAsFarAsItDecodesOrRefused)
{
    const auto& c = GetParam();
    ScratchDirectory scratch;
    const auto input = scratch.file().getChildFile (juce::String ("in") + c.extension);
    const auto bytes = c.bytes();
    ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto output = scratch / "out.wav";

    // The file limit is 64 MiB. With SIGXFSZ ignored, a write beyond it fails with an error
    // instead of ending the process, and the alarm stops a render that hangs.
    const auto run = runChild (
        { ZARV_RENDER_BINARY, input.getFullPathName().toStdString(), output.getFullPathName().toStdString(),
          "--bypass" },
        []
        {
            // A render that believed a lying header would write until the disk filled.
            const rlimit limit { 64 << 20, 64 << 20 };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            ::signal (SIGXFSZ, SIG_IGN);
            ::alarm (60);
        },
        [] (pid_t) {});

    EXPECT_EQ (run.signal, 0) << run.errors;
    ASSERT_EQ (run.exitCode, c.exitCode) << run.errors;
    if (*c.message == 0) // a debug build of the framework prints its banner, but nothing of ours
        EXPECT_EQ (run.errors.find ("zarv-render:"), std::string::npos) << run.errors;
    else
        EXPECT_NE (run.errors.find (c.message), std::string::npos) << run.errors;
    // A refusal must leave no output behind, not even a partial file.
    if (c.exitCode != 0)
    {
        EXPECT_FALSE (output.exists());
        return;
    }

    const auto rendered = readAudioFile (output);
    ASSERT_EQ (rendered.samples.getNumChannels(), c.channels);
    // Fatal on a mismatch, because the loop below reads `frames` samples from each channel; the
    // cases with containerBits set all expect that many. A framesOut of -1 accepts 144000 frames,
    // give or take 2048.
    if (c.framesOut >= 0)
        ASSERT_EQ (rendered.samples.getNumSamples(), c.framesOut);
    else // a Vorbis stream's last packet decodes a little past its true end when its granule lies
        ASSERT_NEAR (rendered.samples.getNumSamples(), 3 * frames, 2048);

    if (c.containerBits == 0)
        return;
    // Dividing by a power of two is exact for samples of up to 24 bits, so equality can be asked
    // for: 992 in 16 bits is 992 / 32768 = 0.0302734375.
    const auto scale = 1.0f / (float) (1 << (c.containerBits - 1));
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (rendered.samples.getSample (ch, i),
                       (float) sampleAt (i, ch, c.containerBits, c.validBits) * scale)
                << "channel " << ch << " at " << i;
}

INSTANTIATE_TEST_SUITE_P (Inputs, RenderInputFile, ::testing::ValuesIn (inputCases), CaseName());
