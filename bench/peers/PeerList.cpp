#include "PeerList.h"

namespace
{
using Scale = Lv2PeerSettings::MeterScale;

constexpr float minus18Db = 0.125893f; // as linear gain, for the plug-ins that take thresholds so
constexpr float minus24Db = 0.063096f;
constexpr float lspFullFourTimes = 15.0f;  // the limiter's "Full x4(2L)" oversampling mode
constexpr float lspFullEightTimes = 19.0f; // "Full x8(2L)"

Peer lspLimiter (const std::string& name, float oversampling, const std::string& setting)
{
    return { name,
             setting,
             "lsp-plugins-lv2",
             { "http://lsp-plug.in/plugins/lv2/limiter_stereo",
               { { "th", minus18Db }, { "boost", 0.0f }, { "ovs", oversampling } },
               { "grlm_l", "grlm_r" },
               Scale::gainFactor } };
}
} // namespace

std::vector<Peer> peerList()
{
    return {
        { "LSP Compressor",
          "threshold -24 dB, ratio 4, attack 5 ms, release 100 ms",
          "lsp-plugins-lv2",
          { "http://lsp-plug.in/plugins/lv2/compressor_stereo",
            { { "al", minus24Db }, { "cr", 4.0f }, { "at", 5.0f }, { "rt", 100.0f } },
            { "rlm" },
            Scale::gainFactor } },
        lspLimiter ("LSP Limiter 1x", 0.0f, "threshold -18 dB, no oversampling"),
        lspLimiter ("LSP Limiter 4x", lspFullFourTimes, "threshold -18 dB, oversampling Full x4 (2 lobes)"),
        lspLimiter ("LSP Limiter 8x", lspFullEightTimes, "threshold -18 dB, oversampling Full x8 (2 lobes)"),
        { "Calf Compressor",
          "threshold -24 dB, ratio 4, attack 5 ms, release 100 ms",
          "calf-plugins",
          { "http://calf.sourceforge.net/plugins/Compressor",
            { { "threshold", minus24Db }, { "ratio", 4.0f }, { "attack", 5.0f }, { "release", 100.0f } },
            { "compression" },
            Scale::gainFactor } },
        // darc holds unity at -10 dBFS RMS by its own make-up gain; with the threshold there it adds
        // none, so its gain meter shows the reduction alone, and the input gain lifts the drums over it.
        { "x42-darc",
          "input +10 dB, threshold -10 dB (no auto make-up), ratio 4 (0.75), attack 5 ms, release 100 ms",
          "x42-plugins",
          { "http://gareus.org/oss/lv2/darc#stereo",
            { { "inputgain", 10.0f },
              { "threshold", -10.0f },
              { "Ratio", 0.75f },
              { "attack", 0.005f },
              { "release", 0.1f } },
            { "gain_min" },
            Scale::gainDb } },
        { "ZamCompX2",
          "threshold -24 dB, ratio 4, attack 5 ms, release 100 ms",
          "zam-plugins",
          { "urn:zamaudio:ZamCompX2",
            { { "thr", -24.0f }, { "rat", 4.0f }, { "att", 5.0f }, { "rel", 100.0f }, { "mak", 0.0f } },
            { "gr" },
            Scale::reductionDb } },
    };
}
