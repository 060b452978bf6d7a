#pragma once

#include "BenchSubject.h"
#include "Lv2World.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** How one LV2 plug-in is set for the benchmark, and which of its output ports tells the gain
    reduction it applies. */
struct Lv2PeerSettings
{
    /** The unit a reduction meter port reports in. */
    enum class MeterScale
    {
        gainFactor, // 1 means no reduction
        gainDb,     // 0 means no reduction, negative values reduce
        reductionDb // 0 means no reduction, positive values reduce
    };

    std::string uri;
    std::vector<std::pair<std::string, float>> controls; // port symbol and value; others keep their defaults
    std::vector<std::string> meterPorts;
    MeterScale meterScale = MeterScale::gainFactor;
};

/** One running instance of an LV2 plug-in with two audio inputs and two audio outputs. Every port
    is connected: control inputs to their defaults or settings, atom ports to empty sequences,
    further audio or CV inputs to silence. */
class Lv2Subject : public BenchSubject
{
public:
    /** The instance, or nullptr with the reason in error. */
    static std::unique_ptr<Lv2Subject> create (Lv2World& world, const Lv2PeerSettings& settings,
                                               std::string& error);
    ~Lv2Subject() override;

    Lv2Subject (const Lv2Subject&) = delete;
    Lv2Subject& operator= (const Lv2Subject&) = delete;

    void process (const float* const* inputs, float* const* outputs, int numSamples) override;
    double largestReductionDb() const override { return largestReduction; }
    std::string reductionSource() const override { return settings.meterPorts.empty() ? "" : "its meter"; }

private:
    Lv2Subject (Lv2World& world, const LilvPlugin* plugin, const Lv2PeerSettings& settings);
    bool connectPorts (std::string& error);
    void readMeters();

    Lv2World& world;
    const LilvPlugin* plugin;
    Lv2PeerSettings settings;
    LilvInstance* instance = nullptr;
    bool active = false;
    LV2_URID chunkType = 0;

    std::vector<float> controlValues;            // one per port, used by control ports only
    std::vector<std::vector<float>> audioInputs; // [0] and [1] carry the material, further ones silence
    std::vector<std::vector<float>> cvBuffers;
    std::vector<std::vector<uint64_t>> atomInputs; // 64-bit words keep the atoms aligned
    std::vector<std::vector<uint64_t>> atomOutputs;
    std::vector<uint32_t> audioOutputPorts;
    std::vector<uint32_t> meterPortIndices;
    std::vector<float> spareOutput; // outputs past the first two
    double largestReduction = 0.0;
};
