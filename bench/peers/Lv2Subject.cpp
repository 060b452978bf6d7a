/*
 * Hosts one LV2 plug-in: create finds and instantiates it, connectPorts gives its ports memory,
 * and only then is it activated. For each block, process fills the input buffers, readies the atom
 * outputs, points the first two audio outputs at the caller's buffers, runs the plug-in and reads
 * its meters. The plug-in holds raw addresses into this object's buffers from connection on, so
 * those buffers must not be resized or replaced while the instance lives.
 */
#include "Lv2Subject.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Owns a lilv node for the length of a scope. */
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Brings the three scales to positive decibels of reduction: a gain factor of 0.5 gives about
// 6.02, a gain of -6 dB gives 6, and a reduction of 6 dB stays 6. A factor of zero or less has no
// logarithm and counts as no reduction.
double reductionDb (float meterValue, Lv2PeerSettings::MeterScale scale)
{
    switch (scale)
    {
    case Lv2PeerSettings::MeterScale::gainFactor:
        return meterValue > 0.0f ? -20.0 * std::log10 ((double) meterValue) : 0.0;
    case Lv2PeerSettings::MeterScale::gainDb:
        return -(double) meterValue;
    case Lv2PeerSettings::MeterScale::reductionDb:
        return (double) meterValue;
    }
    return 0.0;
}
} // namespace

std::unique_ptr<Lv2Subject> Lv2Subject::create (Lv2World& world, const Lv2PeerSettings& settings,
                                                std::string& error)
{
    const auto* plugin = world.findPlugin (settings.uri);
    if (plugin == nullptr)
    {
        error = "no installed bundle provides " + settings.uri;
        return nullptr;
    }

    std::unique_ptr<Lv2Subject> subject (new Lv2Subject (world, plugin, settings));
    subject->instance = lilv_plugin_instantiate (plugin, world.sampleRate(), world.features());
    if (subject->instance == nullptr)
    {
        error = "the plug-in " + settings.uri + " refused to instantiate";
        return nullptr;
    }
    // When this fails, the destructor frees the instance without deactivating it, because active
    // is still false.
    if (! subject->connectPorts (error))
        return nullptr;

    lilv_instance_activate (subject->instance);
    subject->active = true;
    return subject;
}

// controlValues gets its full size here because ports are connected to the addresses of its
// elements.
Lv2Subject::Lv2Subject (Lv2World& w, const LilvPlugin* p, const Lv2PeerSettings& s)
    : world (w), plugin (p), settings (s), controlValues (lilv_plugin_get_num_ports (p), 0.0f),
      spareOutput ((size_t) w.blockSize(), 0.0f)
{
}

// Also runs for a subject that create gave up on, so it undoes only the steps that were reached.
Lv2Subject::~Lv2Subject()
{
    if (instance == nullptr)
        return;
    if (active)
        lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

bool Lv2Subject::connectPorts (std::string& error)
{
    auto* lilvWorld = world.world();
    const Node inputClass (lilv_new_uri (lilvWorld, LV2_CORE__InputPort));
    const Node audioClass (lilv_new_uri (lilvWorld, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (lilvWorld, LV2_CORE__ControlPort));
    const Node cvClass (lilv_new_uri (lilvWorld, LV2_CORE__CVPort));
    const Node atomClass (lilv_new_uri (lilvWorld, LV2_ATOM__AtomPort));
    const Node optional (lilv_new_uri (lilvWorld, LV2_CORE__connectionOptional));
    const auto sequenceType = world.map (LV2_ATOM__Sequence);
    chunkType = world.map (LV2_ATOM__Chunk);
    const auto block = (size_t) world.blockSize();

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    // lilv writes NaN for a limit or default that the plug-in does not declare.
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass.node);
        void* location = nullptr;

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            if (isInput)
            {
                // Growing the outer vector moves the inner ones, but their heap storage stays
                // where it is, so addresses already handed to the plug-in remain valid.
                audioInputs.emplace_back (block, 0.0f);
                location = audioInputs.back().data();
            }
            else
            {
                audioOutputPorts.push_back (index);
                location = spareOutput.data(); // the first two are reconnected on every block
            }
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            // Falls back from the default to the minimum and then to 0: a port with no default and
            // a minimum of 0.1 starts at 0.1. Output ports get a value here too, which the plug-in
            // may overwrite.
            controlValues[index] = std::isnan (defaults[index])
                                       ? (std::isnan (minimums[index]) ? 0.0f : minimums[index])
                                       : defaults[index];
            location = &controlValues[index];
        }
        else if (lilv_port_is_a (plugin, port, cvClass.node))
        {
            cvBuffers.emplace_back (block, 0.0f);
            location = cvBuffers.back().data();
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            auto& buffers = isInput ? atomInputs : atomOutputs;
            // Counted in 64-bit words: 65536 bytes make 8192 of them.
            buffers.emplace_back (world.atomBufferBytes() / sizeof (uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffers.back().data());
            sequence->atom.type = sequenceType;
            // An atom's size leaves out its own header, so a sequence holding just its body struct
            // has no events.
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            location = sequence;
        }
        else if (! lilv_port_has_property (plugin, port, optional.node))
        {
            error = "port " + std::to_string (index) + " of " + settings.uri +
                    " is of a kind this host cannot feed";
            return false;
        }

        lilv_instance_connect_port (instance, index, location);
    }

    if (audioInputs.size() < 2 || audioOutputPorts.size() < 2)
    {
        error = settings.uri + " does not have two audio inputs and two audio outputs";
        return false;
    }

    // The index of a control port by its symbol, or -1 with the error set.
    const auto controlPortIndex = [&] (const std::string& symbol) -> long
    {
        const Node name (lilv_new_string (lilvWorld, symbol.c_str()));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, name.node);
        if (port != nullptr && lilv_port_is_a (plugin, port, controlClass.node))
            return (long) lilv_port_get_index (plugin, port);
        error = settings.uri + " has no control port '" + symbol + "'";
        return -1;
    };

    // Applied after the loop above so that the settings replace the defaults. The ports are
    // already connected to these elements, so writing the value is enough to set the control.
    for (const auto& [symbol, value] : settings.controls)
    {
        const auto index = controlPortIndex (symbol);
        if (index < 0)
            return false;
        controlValues[(size_t) index] = value;
    }

    for (const auto& symbol : settings.meterPorts)
    {
        // A meter is a control port as well, so the plug-in writes its reading into controlValues
        // at this index.
        const auto index = controlPortIndex (symbol);
        if (index < 0)
            return false;
        meterPortIndices.push_back ((uint32_t) index);
    }
    return true;
}

void Lv2Subject::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    // The input ports stay connected to these buffers, hence the copy. numSamples must not exceed
    // the world's block size, which is their length.
    for (size_t channel = 0; channel < 2; ++channel)
        std::copy (inputs[channel], inputs[channel] + numSamples, audioInputs[channel].data());

    // Output sequences are handed over empty, with their whole capacity to fill.
    for (auto& buffer : atomOutputs)
    {
        // Needed before every run, since the plug-in replaces this header with that of the
        // sequence it wrote. The size excludes the header: 65536 - 8 = 65528 bytes.
        auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
        atom->type = chunkType;
        atom->size = (uint32_t) (world.atomBufferBytes() - sizeof (LV2_Atom));
    }

    // The caller may pass other buffers each time, and LV2 allows ports to be reconnected between
    // runs.
    lilv_instance_connect_port (instance, audioOutputPorts[0], outputs[0]);
    lilv_instance_connect_port (instance, audioOutputPorts[1], outputs[1]);
    lilv_instance_run (instance, (uint32_t) numSamples);
    readMeters();
}

// Looks at the meters once per block, after the run, and keeps the largest reading over all meter
// ports and blocks. With no meter ports the figure stays at 0.
void Lv2Subject::readMeters()
{
    for (const auto index : meterPortIndices)
        largestReduction =
            std::max (largestReduction, reductionDb (controlValues[index], settings.meterScale));
}
