#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

/** The host side of LV2: the plug-in world (the system's bundles, unless left out, plus any extra
    bundle), the URID map and the features and options every instance is given. Made once, before
    any timing. A world without the system's bundles holds another build of a plug-in that one of
    them also provides. */
class Lv2World
{
public:
    Lv2World (double sampleRate, int blockSize, const std::vector<std::string>& extraBundleDirectories,
              bool withSystemBundles = true);
    ~Lv2World();

    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

    /** The plug-in with this URI, or nullptr when no bundle provides it. */
    const LilvPlugin* findPlugin (const std::string& uri) const;

    /** The directory of the bundle that provides the plug-in with this URI, or empty. */
    std::string bundleDirectoryOf (const std::string& uri) const;

    LilvWorld* world() const noexcept { return lilvWorld; }
    const LV2_Feature* const* features() const noexcept { return featureList.data(); }
    LV2_URID map (const char* uri);
    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

    /** The bytes of every atom port's buffer, as announced in the options. */
    size_t atomBufferBytes() const noexcept { return (size_t) sequenceBytes; }

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    double rate;
    int block;
    float rateAsFloat;
    int32_t sequenceBytes = 65536; // above what any plug-in here asks for as its minimum

    LilvWorld* lilvWorld = nullptr;

    std::unordered_map<std::string, LV2_URID> uridsByUri;
    std::vector<std::string> urisByUrid { "" }; // URID 0 means "none"

    LV2_URID_Map mapData { this, mapCallback };
    LV2_URID_Unmap unmapData { this, unmapCallback };
    std::array<LV2_Options_Option, 6> options {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {}, fixedFeature {};
    std::array<const LV2_Feature*, 6> featureList {};
};
