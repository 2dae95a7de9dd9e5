/*
 * Runs one LV2 plug-in through lilv so that tests can set parameters, play audio and handle state
 * and presets. load comes first: it finds the plug-in, offers features, instantiates, connects
 * ports and activates. Parameter changes are queued and go out as patch:Set messages in the next
 * process call, and the plug-in's own messages are gathered until the caller takes them. One URID
 * map serves the plug-in, lilv and the message code, so their numbers agree.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace emberline::lv2host
{
namespace
{
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
// A queued patch:Set takes 72 bytes and the sequence header 16, so one block's input has room for
// 910 messages.
constexpr size_t kAtomBufferBytes = 65536;

// Frees a lilv node when it leaves scope.
struct Node
{
    explicit Node (LilvNode* n)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

// What the state calls need to reach the control input ports by symbol.
struct ControlPorts
{
    const LilvPlugin* plugin;
    LilvWorld* world;
    std::vector<float>* values;
    LV2_URID floatType;
};

// Called by lilv while it saves. The pointer returned leads into the host's port values, not to a
// copy; an unknown symbol gives null.
const void* getPortValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
{
    auto& ports = *static_cast<ControlPorts*> (userData);
    const Node symbolNode (lilv_new_string (ports.world, symbol));

    if (const auto* port = lilv_plugin_get_port_by_symbol (ports.plugin, symbolNode))
    {
        *size = sizeof (float);
        *type = ports.floatType;
        return &(*ports.values)[lilv_port_get_index (ports.plugin, port)];
    }

    *size = 0;
    *type = 0;
    return nullptr;
}

// Called by lilv while it restores a state or preset. A value for an unknown symbol, or one that
// is not a single float, is ignored.
void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
{
    auto& ports = *static_cast<ControlPorts*> (userData);
    const Node symbolNode (lilv_new_string (ports.world, symbol));
    const auto* port = lilv_plugin_get_port_by_symbol (ports.plugin, symbolNode);

    if (port != nullptr && type == ports.floatType && size == sizeof (float))
        std::memcpy (&(*ports.values)[lilv_port_get_index (ports.plugin, port)], value, sizeof (float));
}
} // namespace

// Each C function gets this object's address back as its handle, so the object must not be copied
// or moved once the features are handed out.
UridMap::UridMap()
{
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*> (handle)->map (uri);
    };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<const UridMap*> (handle)->unmap (urid);
    };
}

// Gives a URI the same number every time. LV2 keeps 0 for no URID, so the first URI goes to
// uris[0] and gets 1, the size after the push.
LV2_URID UridMap::map (const std::string& uri)
{
    if (const auto it = ids.find (uri); it != ids.end())
        return it->second;

    uris.push_back (uri);
    const auto urid = (LV2_URID) uris.size();
    ids.emplace (uri, urid);
    return urid;
}

// Numbers never handed out, 0 among them, give null, which collectOutputMessages checks for.
const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==============================================================================
std::unique_ptr<Lv2Host> Lv2Host::load (const std::string& uri, double sampleRate, std::string& error)
{
    // Declared before the lilv nodes below, so on an early return those are freed first and the
    // world after them, in the host's destructor.
    std::unique_ptr<Lv2Host> host (new Lv2Host());
    auto& h = *host;
    h.pluginUri = uri;
    h.world = lilv_world_new();
    lilv_world_load_all (h.world); // the bundles on LV2_PATH

    const Node uriNode (lilv_new_uri (h.world, uri.c_str()));
    h.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (h.world), uriNode);

    if (h.plugin == nullptr)
    {
        error = "no plug-in <" + uri + "> on LV2_PATH";
        return nullptr;
    }

    // The features offered; a plug-in that requires anything else is refused, as
    // a host must.
    h.sampleRateValue = (float) sampleRate;
    auto& u = *h.urids;
    const auto intType = u.map (LV2_ATOM__Int);
    // The entries point at fields of the host, which must therefore outlive the instance. The
    // zeroed last entry marks the end of the list.
    h.options = {
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &h.minBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &h.maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
          &h.nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &h.sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, u.map (LV2_PARAMETERS__sampleRate), sizeof (float), u.map (LV2_ATOM__Float),
          &h.sampleRateValue },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    // Holds a pointer into the options and is itself pointed into by the features list, so neither
    // container may grow after this.
    h.featureStorage = {
        { LV2_URID__map, &u.mapFeatureData },
        { LV2_URID__unmap, &u.unmapFeatureData },
        { LV2_OPTIONS__options, h.options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    std::set<std::string> offered;

    for (const auto& feature : h.featureStorage)
    {
        h.features.push_back (&feature);
        offered.insert (feature.URI);
    }

    h.features.push_back (nullptr);

    auto* required = lilv_plugin_get_required_features (h.plugin);

    LILV_FOREACH (nodes, i, required)
    {
        const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));

        if (offered.count (feature) == 0)
            error += (error.empty() ? "the plug-in requires " : ", ") + feature;
    }

    lilv_nodes_free (required);

    // The text doubles as the failure flag, so the caller must pass in an empty error.
    if (! error.empty())
        return nullptr;

    h.instance = lilv_plugin_instantiate (h.plugin, sampleRate, h.features.data());

    if (h.instance == nullptr)
    {
        error = "lilv could not instantiate <" + uri + ">";
        return nullptr;
    }

    // Ports: audio by direction; the control atom ports; control ports at their
    // defaults, the latency output read back.
    const Node audioClass (lilv_new_uri (h.world, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (h.world, LV2_CORE__ControlPort));
    const Node atomClass (lilv_new_uri (h.world, LV2_ATOM__AtomPort));
    const Node inputClass (lilv_new_uri (h.world, LV2_CORE__InputPort));
    const Node patchMessage (lilv_new_uri (h.world, LV2_PATCH__Message));

    const auto numPorts = lilv_plugin_get_num_ports (h.plugin);
    // Indexed by port number. The plug-in is given the addresses of elements, so the vector must
    // not be resized afterwards.
    h.controlPortValues.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (h.plugin, nullptr, nullptr, defaults.data());
    h.controlInBuffer.assign (kAtomBufferBytes, 0);
    h.controlOutBuffer.assign (kAtomBufferBytes, 0);

    const auto latencyPort = lilv_plugin_has_latency (h.plugin) ? lilv_plugin_get_latency_port_index (h.plugin)
                                                                : UINT32_MAX;

    // Sorts the ports by class. Audio ports are only noted here, since process connects them for
    // each block; a port that fits no case is connected to null.
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (h.plugin, index);
        const bool isInput = lilv_port_is_a (h.plugin, port, inputClass);

        if (lilv_port_is_a (h.plugin, port, audioClass))
        {
            (isInput ? h.audioInputs : h.audioOutputs).push_back (index);
        }
        else if (lilv_port_is_a (h.plugin, port, atomClass) && lilv_port_supports_event (h.plugin, port, patchMessage))
        {
            (isInput ? h.controlIn : h.controlOut) = index;
            lilv_instance_connect_port (h.instance, index,
                                        isInput ? h.controlInBuffer.data() : h.controlOutBuffer.data());
        }
        else if (lilv_port_is_a (h.plugin, port, controlClass))
        {
            // lilv reports a missing default as NaN, which must not reach the plug-in as a control
            // value.
            h.controlPortValues[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
            lilv_instance_connect_port (h.instance, index,
                                        index == latencyPort ? &h.latencyValue : &h.controlPortValues[index]);
        }
        else
        {
            lilv_instance_connect_port (h.instance, index, nullptr);
        }
    }

    // setParameter works only through patch messages, so this port is a must. The output one is
    // optional; process and collectOutputMessages test for it.
    if (h.controlIn == UINT32_MAX)
    {
        error = "the plug-in has no patch message input";
        return nullptr;
    }

    lv2_atom_forge_init (&h.forge, &u.mapFeatureData);
    lilv_instance_activate (h.instance);
    return host;
}

// load may give up before there is an instance, hence the null check. The instance goes before the
// world it came from.
Lv2Host::~Lv2Host()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    if (world != nullptr)
        lilv_world_free (world);
}

// For the plug-in urn:x, the id gain makes urn:x:gain; collectOutputMessages and
// writableParameters strip the same prefix again.
std::string Lv2Host::parameterUri (const std::string& id) const { return pluginUri + ":" + id; }

// Queues the change; it goes to the plug-in with the next process call. The value is sent as
// given, without a range check, and repeated changes keep their order.
bool Lv2Host::setParameter (const std::string& id, float plainValue, std::string& error)
{
    // Only what the plug-in declares writable may be set.
    const Node property (lilv_new_uri (world, parameterUri (id).c_str()));
    const Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    auto* declared = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, property);
    const bool known = lilv_nodes_size (declared) > 0;
    lilv_nodes_free (declared);

    if (! known)
    {
        error = "no writable parameter \"" + id + "\"";
        return false;
    }

    pendingMessages.push_back ({ urids->map (parameterUri (id)), plainValue });
    return true;
}

// Leaves the result in the caller's channels. channels must not be empty when the plug-in has
// audio inputs, and numFrames must stay within the maximum block length offered in load.
void Lv2Host::process (std::vector<float*> channels, int numFrames)
{
    auto& u = *urids;

    // The input sequence: the pending patch:Set messages, all at frame 0.
    lv2_atom_forge_set_buffer (&forge, controlInBuffer.data(), controlInBuffer.size());
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    // Each message is a time stamp, then an object with a property URID and a float. The object is
    // popped before the next event, or the events would nest.
    for (const auto& [property, value] : pendingMessages)
    {
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, u.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, u.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    pendingMessages.clear();

    // The output sequence: all of the buffer is the plug-in's to fill.
    if (controlOut != UINT32_MAX)
    {
        // A chunk's size tells the plug-in how much it may write: 65536 - 8 = 65528 bytes. Both
        // fields are set again for each block, because the plug-in overwrites them with its
        // sequence.
        auto* out = reinterpret_cast<LV2_Atom*> (controlOutBuffer.data());
        out->type = u.map (LV2_ATOM__Chunk);
        out->size = (uint32_t) (controlOutBuffer.size() - sizeof (LV2_Atom));
    }

    // Separate output buffers: the host does not assume in-place processing.
    std::vector<std::vector<float>> outputs (audioOutputs.size(), std::vector<float> ((size_t) numFrames));

    // With fewer channels than inputs, the last channel feeds the rest: a mono buffer goes to both
    // inputs of a stereo plug-in.
    for (size_t i = 0; i < audioInputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i], channels[std::min (i, channels.size() - 1)]);

    // These vectors die at the end of the call, so the ports must be connected again before each
    // run.
    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], outputs[i].data());

    lilv_instance_run (instance, (uint32_t) numFrames);

    // Outputs beyond the caller's channels are dropped, and channels beyond the outputs keep their
    // input.
    for (size_t i = 0; i < channels.size() && i < outputs.size(); ++i)
        std::copy (outputs[i].begin(), outputs[i].end(), channels[i]);

    collectOutputMessages();
}

// Picks the float parameters out of what the plug-in sent in this block. A later value for a
// parameter replaces an earlier one, until takeAnnouncedValues empties the map.
void Lv2Host::collectOutputMessages()
{
    if (controlOut == UINT32_MAX)
        return;

    auto& u = *urids;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOutBuffer.data());

    if (sequence->atom.type != u.map (LV2_ATOM__Sequence))
        return;

    const auto prefix = pluginUri + ":";

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != u.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != u.map (LV2_PATCH__Set))
            continue;

        // lv2_atom_object_get fills in only the keys it finds, so both must start as null for the
        // test below.
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, u.map (LV2_PATCH__property), &property, u.map (LV2_PATCH__value), &value, 0);

        if (property == nullptr || value == nullptr || property->type != u.map (LV2_ATOM__URID)
            || value->type != u.map (LV2_ATOM__Float))
            continue;

        const auto* uri = u.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        // rfind at position 0 tests for a leading prefix; properties outside the plug-in's own
        // namespace are passed over.
        if (uri != nullptr && std::string (uri).rfind (prefix, 0) == 0)
            announced[std::string (uri).substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

// Hands over the values gathered since the last call. A moved-from map has unspecified content, so
// it is cleared to start empty.
std::map<std::string, float> Lv2Host::takeAnnouncedValues()
{
    auto result = std::move (announced);
    announced.clear();
    return result;
}

// lilv gathers the plug-in's own state and, through getPortValue, the control ports, then writes
// both as text for restoreState. An empty string means failure.
std::string Lv2Host::saveState()
{
    auto& u = *urids;
    ControlPorts ports { plugin, world, &controlPortValues, u.map (LV2_ATOM__Float) };
    auto* state = lilv_state_new_from_instance (plugin, instance, &u.mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                                getPortValue, &ports, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                features.data());

    if (state == nullptr)
        return {};

    // lilv needs a URI to name the state. URIDs are written as URIs, so the text does not depend
    // on this run's numbers.
    auto* text = lilv_state_to_string (world, &u.mapFeatureData, &u.unmapFeatureData, state, "urn:emberline:test-state",
                                       nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// True means only that the text could be parsed, not that the plug-in took the values. Changes
// still queued by setParameter stay queued and arrive after the restore.
bool Lv2Host::restoreState (const std::string& text, std::string& error)
{
    auto& u = *urids;
    auto* state = lilv_state_new_from_string (world, &u.mapFeatureData, text.c_str());

    if (state == nullptr)
    {
        error = "lilv cannot read the state";
        return false;
    }

    ControlPorts ports { plugin, world, &controlPortValues, u.map (LV2_ATOM__Float) };
    lilv_state_restore (state, instance, setPortValue, &ports, 0, features.data());
    lilv_state_free (state);
    return true;
}

// Applies the first preset whose first label equals the text exactly. One that matches but yields
// no state gives the same error as an unknown label.
bool Lv2Host::applyPreset (const std::string& label, std::string& error)
{
    const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const Node labelPredicate (lilv_new_uri (world, kRdfsLabel));
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    bool applied = false;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // A preset's label and state may sit in a file of its own, which lilv reads only on
        // request.
        lilv_world_load_resource (world, preset);
        auto* labels = lilv_world_find_nodes (world, preset, labelPredicate, nullptr);
        const bool matches = lilv_nodes_size (labels) > 0
                             && label == lilv_node_as_string (lilv_nodes_get_first (labels));
        lilv_nodes_free (labels);

        if (! matches)
            continue;

        auto& u = *urids;

        if (auto* state = lilv_state_new_from_world (world, &u.mapFeatureData, preset))
        {
            ControlPorts ports { plugin, world, &controlPortValues, u.map (LV2_ATOM__Float) };
            lilv_state_restore (state, instance, setPortValue, &ports, 0, features.data());
            lilv_state_free (state);
            applied = true;
        }

        break;
    }

    lilv_nodes_free (presets);

    if (! applied)
        error = "no preset \"" + label + "\"";

    return applied;
}

// Takes the first label of each preset, the one applyPreset compares, and leaves out presets
// without any.
std::vector<std::string> Lv2Host::presetLabels() const
{
    const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const Node labelPredicate (lilv_new_uri (world, kRdfsLabel));
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    std::vector<std::string> result;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        auto* labels = lilv_world_find_nodes (world, preset, labelPredicate, nullptr);

        if (lilv_nodes_size (labels) > 0)
            result.push_back (lilv_node_as_string (lilv_nodes_get_first (labels)));

        lilv_nodes_free (labels);
    }

    lilv_nodes_free (presets);
    return result;
}

// Reads the plug-in's description, not the running instance. Unless label, minimum, maximum and
// default are all there, found is false and the other fields keep their initial values.
Lv2Host::ParameterDescription Lv2Host::describeParameter (const std::string& id) const
{
    ParameterDescription description;
    const Node property (lilv_new_uri (world, parameterUri (id).c_str()));

    const auto value = [&] (const char* predicateUri) -> LilvNode* {
        const Node predicate (lilv_new_uri (world, predicateUri));
        return lilv_world_get (world, property, predicate, nullptr);
    };

    LilvNode* label = value (kRdfsLabel);
    LilvNode* minimum = value (LV2_CORE__minimum);
    LilvNode* maximum = value (LV2_CORE__maximum);
    LilvNode* defaultValue = value (LV2_CORE__default);

    description.found = label != nullptr && minimum != nullptr && maximum != nullptr && defaultValue != nullptr;

    if (description.found)
    {
        description.label = lilv_node_as_string (label);
        description.minimum = lilv_node_as_float (minimum);
        description.maximum = lilv_node_as_float (maximum);
        description.defaultValue = lilv_node_as_float (defaultValue);
    }

    // lilv_world_get returns nodes the caller owns, and lilv_node_free accepts null, so missing
    // ones need no test.
    for (auto* node : { label, minimum, maximum, defaultValue })
        lilv_node_free (node);

    return description;
}

// Ids come back in the form setParameter takes; a URI outside the plug-in's namespace is returned
// whole rather than left out.
std::vector<std::string> Lv2Host::writableParameters() const
{
    const Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    auto* declared = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
    const auto prefix = pluginUri + ":";
    std::vector<std::string> ids;

    LILV_FOREACH (nodes, i, declared)
    {
        const std::string uri = lilv_node_as_uri (lilv_nodes_get (declared, i));
        ids.push_back (uri.rfind (prefix, 0) == 0 ? uri.substr (prefix.size()) : uri);
    }

    lilv_nodes_free (declared);
    return ids;
}

} // namespace emberline::lv2host
