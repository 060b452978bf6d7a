/*
 * Sets up a lilv world with the wanted bundles and builds the feature list that instances receive,
 * then answers look-ups by plug-in URI. The URID map is shared between the host code and the
 * plug-ins, which reach it through the two callbacks. Options and features point at members of
 * this object, so it has to outlive every instance made with them.
 */
#include "Lv2World.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

Lv2World::Lv2World (double sampleRate, int blockSize, const std::vector<std::string>& extraBundleDirectories,
                    bool withSystemBundles)
    : rate (sampleRate), block (blockSize), rateAsFloat ((float) sampleRate)
{
    lilvWorld = lilv_world_new();
    if (withSystemBundles)
        lilv_world_load_all (lilvWorld);

    for (const auto& directory : extraBundleDirectories)
    {
        auto path = directory;
        if (path.empty() || path.back() != '/')
            path += '/'; // lilv wants a bundle URI that ends in a slash
        auto* uri = lilv_new_file_uri (lilvWorld, nullptr, path.c_str());
        lilv_world_load_bundle (lilvWorld, uri);
        lilv_node_free (uri);
    }

    const auto intType = map (LV2_ATOM__Int);
    const auto floatType = map (LV2_ATOM__Float);
    const auto option = [] (LV2_URID key, LV2_URID type, uint32_t size, const void* value)
    { return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, key, size, type, value }; };
    // Each value is a pointer to a member, not a copy. The rate needs its float twin because the
    // option is declared as an atom Float. Minimum, maximum and nominal length all point to the
    // same block size, and the zeroed entry ends the list.
    options = { option (map (LV2_PARAMETERS__sampleRate), floatType, sizeof (float), &rateAsFloat),
                option (map (LV2_BUF_SIZE__minBlockLength), intType, sizeof (int32_t), &block),
                option (map (LV2_BUF_SIZE__maxBlockLength), intType, sizeof (int32_t), &block),
                option (map (LV2_BUF_SIZE__nominalBlockLength), intType, sizeof (int32_t), &block),
                option (map (LV2_BUF_SIZE__sequenceSize), intType, sizeof (int32_t), &sequenceBytes),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    mapFeature = { LV2_URID__map, &mapData };
    unmapFeature = { LV2_URID__unmap, &unmapData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    fixedFeature = { LV2_BUF_SIZE__fixedBlockLength, nullptr };
    // LV2 finds the end of the feature array by its null pointer.
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &fixedFeature, nullptr };
}

Lv2World::~Lv2World()
{
    lilv_world_free (lilvWorld);
}

const LilvPlugin* Lv2World::findPlugin (const std::string& uri) const
{
    auto* node = lilv_new_uri (lilvWorld, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), node);
    lilv_node_free (node);
    return plugin;
}

std::string Lv2World::bundleDirectoryOf (const std::string& uri) const
{
    const auto* plugin = findPlugin (uri);
    if (plugin == nullptr)
        return {};
    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    // lilv allocates the path, so it is copied before being freed; a null path becomes an empty
    // string.
    std::string directory = path != nullptr ? path : "";
    lilv_free (path);
    return directory;
}

// A new URI gets its index in urisByUrid as its number, and a known one gets the same number
// again. The list starts with one entry, so the first URID is 1.
LV2_URID Lv2World::map (const char* uri)
{
    const auto found = uridsByUri.find (uri);
    if (found != uridsByUri.end())
        return found->second;

    const auto urid = (LV2_URID) urisByUrid.size();
    urisByUrid.emplace_back (uri);
    uridsByUri.emplace (uri, urid);
    return urid;
}

LV2_URID Lv2World::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2World*> (handle)->map (uri);
}

const char* Lv2World::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<Lv2World*> (handle)->urisByUrid;
    // URID 0 and numbers never handed out give null.
    return urid > 0 && urid < uris.size() ? uris[urid].c_str() : nullptr;
}
