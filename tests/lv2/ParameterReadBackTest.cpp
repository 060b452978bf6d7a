// Hosts the built LV2 plug-in through lilv and reads its parameter back as a host that shows
// patch parameters does: only from the patch:Set messages on the plug-in's output port.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t blockLength = 512;
constexpr std::int32_t minBlockLength = 1;
// Both atom buffers have this size, and the plug-in is told the same number through the
// sequenceSize option.
constexpr std::size_t atomCapacity = 16384;
const std::string parameterUri = ZARV_LV2_URI ":zarv";

// Hands out the URIDs for the test host. Ids start at 1 because LV2 reserves 0, and uris[id - 1]
// holds the text of each id, so entries must not be removed or reordered. The two feature structs
// carry this object's address, so it has to stay in place while a plug-in uses them.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // The size is read before anything is added to uris, so the first URI gets 1 and the
        // second 2. Asking for the first again returns its 1 with inserted false, and uris does
        // not grow.
        const auto [it, inserted] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));
        if (inserted)
            uris.push_back (uri);
        return it->second;
    }

    const char* unmap (LV2_URID id) const
    {
        // Id 0 and ids not handed out yet give null; id 1 gives uris[0].
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // A lambda without captures converts to the plain C function pointer that LV2 expects; the
    // object travels as the handle and is cast back.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri)
                              { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                  { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

struct AtomBuffer
{
    // Atoms must start on a 64-bit boundary, and sequence() reads the header straight from the
    // first byte.
    alignas (8) std::uint8_t bytes[atomCapacity] {};
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (bytes); }
};

/** The built bundle alone, loaded by its path: whatever else a machine has installed is not seen. */
class World
{
public:
    World() : world (lilv_world_new())
    {
        const auto bundleUri = "file://" + std::string (ZARV_LV2_BUNDLE) + "/";
        LilvNode* bundle = lilv_new_uri (world, bundleUri.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, ZARV_LV2_URI);
        // The result belongs to the world and is null if the bundle holds no such plug-in, which
        // the fixture's SetUp checks.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~World() { lilv_world_free (world); }

    LilvWorld* const world;
    const LilvPlugin* plugin = nullptr;
};

/** One instance with every port connected. run() sends at most one event and returns the values
    of the patch:Set messages for the parameter that came back. */
class HostedInstance
{
public:
    enum class Send
    {
        nothing,
        patchGet,
        patchSet
    };

    // The options point at constants with static storage, features points at the options, and
    // featureList points into features. Each vector must therefore be complete before the next
    // takes its addresses, and must not grow afterwards. If instantiation fails, the instance
    // stays null and no port is connected.
    HostedInstance (const World& w, UridMap& urids) : plugin (w.plugin), map (urids)
    {
        options = { { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                      map.map (LV2_ATOM__Int), &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t),
                      map.map (LV2_ATOM__Int), &minBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t),
                      map.map (LV2_ATOM__Int), &sequenceSize },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        features = { { LV2_URID__map, &map.mapFeature },
                     { LV2_URID__unmap, &map.unmapFeature },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : features)
            featureList.push_back (&f);
        // A null pointer ends the list. The list is kept as a member because restore() passes it
        // again.
        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (w.world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (w.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (w.world, LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any port is connected: the ports keep the addresses of this storage,
        // which a later resize could move. Both vectors are indexed by port number, so the slots
        // of other port types stay unused.
        audio.resize (ports);
        controls.resize (ports, 0.0f);
        for (std::uint32_t i = 0; i < ports; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audio[i].assign (blockLength, 0.0f);
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                const auto in = lilv_port_is_a (plugin, port, inputClass);
                // All atom inputs share one buffer and all atom outputs the other.
                lilv_instance_connect_port (instance, i, in ? input.bytes : output.bytes);
            }
            else
            {
                // The enable port must be on, or the plug-in runs bypassed.
                LilvNode* defaultValue = nullptr;
                // The default comes back as a new node that has to be freed here; the null
                // arguments skip minimum and maximum. A port without a default gets 0.
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        // run() is allowed only on an active instance whose ports all have their buffers, so this
        // comes last.
        lilv_instance_activate (instance);
    }

    ~HostedInstance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    bool valid() const { return instance != nullptr; }

    // Writes a sequence with no event or one into the input, runs one block, then collects the
    // parameter's values from the output in the order they came. The instance must be valid, as it
    // is used without a check.
    std::vector<float> run (Send send, float value = 0.0f)
    {
        const auto parameter = map.map (parameterUri.c_str());
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map.mapFeature);
        lv2_atom_forge_set_buffer (&forge, input.bytes, atomCapacity);
        // Frames nest: the object is popped before the sequence that holds it, and the forge keeps
        // both sizes up to date as atoms are written.
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        if (send != Send::nothing)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0,
                                   map.map (send == Send::patchGet ? LV2_PATCH__Get : LV2_PATCH__Set));
            // A patch:Get goes out without properties; only a patch:Set names the parameter and
            // its new value.
            if (send == Send::patchSet)
            {
                lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, parameter);
                lv2_atom_forge_key (&forge, map.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
            }
            lv2_atom_forge_pop (&forge, &objectFrame);
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);

        // The host tells the plug-in how much room the output has.
        output.sequence()->atom.type = map.map (LV2_ATOM__Chunk);
        // The size leaves out the 8-byte atom header: 16384 - 8 = 16376. Type and size are set
        // before each run because the plug-in writes its own sequence header over them.
        output.sequence()->atom.size = atomCapacity - sizeof (LV2_Atom);

        lilv_instance_run (instance, blockLength);

        std::vector<float> values;
        LV2_ATOM_SEQUENCE_FOREACH (output.sequence(), event)
        {
            if (event->body.type != map.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map.map (LV2_PATCH__Set))
                continue;
            // Both stay null if the message lacks the key, hence the null tests below.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* told = nullptr;
            lv2_atom_object_get (object, map.map (LV2_PATCH__property), &property, map.map (LV2_PATCH__value),
                                 &told, 0);
            // Types are compared before the casts. Messages about another parameter, or with a
            // value that is not a float, are skipped.
            if (property != nullptr && property->type == map.map (LV2_ATOM__URID) &&
                reinterpret_cast<const LV2_Atom_URID*> (property)->body == parameter && told != nullptr &&
                told->type == map.map (LV2_ATOM__Float))
                values.push_back (reinterpret_cast<const LV2_Atom_Float*> (told)->body);
        }
        return values;
    }

    // The caller owns the returned state and frees it with lilv_state_free. Without a callback for
    // port values, it holds only what the plug-in itself saves.
    LilvState* save()
    {
        return lilv_state_new_from_instance (plugin, instance, &map.mapFeature, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, LV2_STATE_IS_POD, nullptr);
    }

    void restore (const LilvState* state)
    {
        // No callback for port values here either, so the control ports keep what the constructor
        // gave them.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featureList.data());
    }

private:
    static constexpr std::int32_t sequenceSize = (std::int32_t) atomCapacity;

    const LilvPlugin* plugin;
    UridMap& map;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    // The ports hold the addresses of these buffers, so an instance must stay where it was built.
    AtomBuffer input, output;
};

using Send = HostedInstance::Send;
using Told = std::vector<float>;

/** One patch:Set of the value (a float on the parameter's 0.1 grid), and nothing else. */
testing::AssertionResult tellsOnce (const Told& told, float value)
{
    // The tolerance is a thousandth of a grid step: it absorbs float rounding, yet 72.2 does not
    // pass for 72.3. The size is tested first, so told[0] exists when it is read.
    if (told.size() == 1 && std::abs (told[0] - value) < 1e-4f)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "expected one patch:Set of " << value << ", told [";
    for (const auto v : told)
        failure << " " << v;
    return failure << " ]";
}

class ParameterReadBack : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use world.plugin
    // without a check.
    void SetUp() override { ASSERT_NE (world.plugin, nullptr) << ZARV_LV2_URI " is not in " ZARV_LV2_BUNDLE; }

    // These outlive the instances, which are locals of the test bodies. Sharing one map also gives
    // both instances of a test the same ids.
    World world;
    UridMap urids;
};
} // namespace

TEST_F (ParameterReadBack, TellsItsValueAfterInstantiationAndOnEveryPatchGet)
{
    HostedInstance plugin (world, urids);
    ASSERT_TRUE (plugin.valid());

    EXPECT_TRUE (tellsOnce (plugin.run (Send::nothing), 35.0f)) << "first block after instantiation";
    EXPECT_EQ (plugin.run (Send::nothing), Told {}) << "a block later: nothing changed";
    EXPECT_TRUE (tellsOnce (plugin.run (Send::patchGet), 35.0f)) << "in reply to patch:Get";
    // A value the host sets is its own: it is not echoed back, but asked for, it is told.
    EXPECT_EQ (plugin.run (Send::patchSet, 72.3f), Told {}) << "the host's patch:Set";
    EXPECT_TRUE (tellsOnce (plugin.run (Send::patchGet), 72.3f)) << "in reply to patch:Get";
}

TEST_F (ParameterReadBack, TellsTheRestoredValueAfterAStateRestore)
{
    LilvState* saved = nullptr;
    {
        // The first instance is gone before the second is built, so the value can reach the second
        // only through the saved state.
        HostedInstance first (world, urids);
        ASSERT_TRUE (first.valid());
        first.run (Send::nothing);
        // Differs from the 35 a new instance tells, so a restore without effect would show.
        first.run (Send::patchSet, 72.3f);
        saved = first.save();
    }
    ASSERT_NE (saved, nullptr);

    HostedInstance second (world, urids);
    ASSERT_TRUE (second.valid());
    // This block also uses up the message every new instance sends, so the next one can come only
    // from the restore.
    EXPECT_TRUE (tellsOnce (second.run (Send::nothing), 35.0f)) << "first block of a new instance";
    second.restore (saved);
    lilv_state_free (saved);
    EXPECT_TRUE (tellsOnce (second.run (Send::nothing), 72.3f)) << "first block after the restore";
    EXPECT_EQ (second.run (Send::nothing), Told {}) << "a block later";
    EXPECT_TRUE (tellsOnce (second.run (Send::patchGet), 72.3f)) << "in reply to patch:Get";
}
