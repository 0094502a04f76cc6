/*
 * Opens an LV2 bundle through lilv, queries its metadata and runs a plug-in from it in the way a
 * host does. An Lv2World has to exist first: each Lv2Instance borrows its lilv world, its plug-in
 * description and its URID map, and uses them until it is destroyed. Parameter changes are queued,
 * turned into patch:Set messages by the next run, and the plug-in's own patch:Set messages are
 * read back once that run has ended. State travels either through lilv (presets and files) or
 * directly through the plug-in's state interface, into a SavedState in memory.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cstring>
#include <stdexcept>

namespace lv2host
{
namespace
{
// Size of each atom port buffer, header included. The buffers are allocated as 65536 / 8 = 8192
// 64-bit words because atoms must start on an 8-byte boundary.
constexpr auto atomBufferBytes = 65536;

struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The caller owns the node, which must be freed before the world it was made in.
Node uriNode (LilvWorld* world, const std::string& uri) { return Node (lilv_new_uri (world, uri.c_str())); }

// The handle is the UridMap whose address the Lv2Instance constructor put into mapData, so the
// plug-in, lilv and this host all share one numbering.
LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); }

const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    // Callers may keep the pointer: it points into the map's own storage.
    return static_cast<UridMap*> (handle)->find (urid);
}
} // namespace

// An id is the URI's position in the list plus one: the first URI mapped gets 1 and sits at
// uris[0]. Id 0 is never given out, since LV2 reserves it for "no URID". Mapping a known URI again
// returns its earlier id.
std::uint32_t UridMap::map (const std::string& uri)
{
    // Lookup and insertion happen under one lock, so two threads that map the same new URI at once
    // still get the same id.
    const std::lock_guard<std::mutex> lock (mutex);
    if (const auto found = ids.find (uri); found != ids.end())
        return found->second;
    uris.push_back (uri);
    const auto id = (std::uint32_t) uris.size();
    ids.emplace (uri, id);
    return id;
}

// The inverse of map: id 1 reads uris[0]. Id 0 and ids not yet given out yield null.
const char* UridMap::find (std::uint32_t urid) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==================================================================================================
Lv2World::Lv2World (const std::string& bundleDirectory, const std::string& pluginUri)
    : world (lilv_world_new())
{
    // A bundle URI has to end in a slash; without it, relative file names in the bundle's manifest
    // would resolve against the parent directory.
    auto directory = bundleDirectory;
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    Node bundle (lilv_new_file_uri (world, nullptr, directory.c_str()));
    // Only this bundle is loaded, not the system's LV2 path, so an installed copy of the plug-in
    // cannot be picked up in its place.
    lilv_world_load_bundle (world, bundle.get());

    const auto uri = uriNode (world, pluginUri);
    lv2Plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
    if (lv2Plugin == nullptr)
    {
        lilv_world_free (world);
        throw std::runtime_error ("no plug-in <" + pluginUri + "> in " + bundleDirectory);
    }
}

Lv2World::~Lv2World() { lilv_world_free (world); }

// Asks for the exact triple of the plug-in, the predicate and the object; a literal object would
// not match, as it is passed as a URI node.
bool Lv2World::states (const std::string& predicate, const std::string& objectUri) const
{
    const auto p = uriNode (world, predicate), o = uriNode (world, objectUri);
    return lilv_world_ask (world, lilv_plugin_get_uri (lv2Plugin), p.get(), o.get());
}

std::vector<std::string> Lv2World::values (const std::string& subjectUri, const std::string& predicate) const
{
    const auto s = uriNode (world, subjectUri), p = uriNode (world, predicate);
    std::vector<std::string> result;
    // The null object is a wildcard, so this collects every object of the subject and predicate.
    auto* nodes = lilv_world_find_nodes (world, s.get(), p.get(), nullptr);
    LILV_FOREACH (nodes, i, nodes)
        result.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    return result;
}

// Maps preset URI to label. As the URI is the key, two presets with the same label both stay in
// the result.
std::map<std::string, std::string> Lv2World::presets() const
{
    const auto presetClass = uriNode (world, "http://lv2plug.in/ns/ext/presets#Preset"),
               label = uriNode (world, "http://www.w3.org/2000/01/rdf-schema#label");
    std::map<std::string, std::string> result;
    auto* related = lilv_plugin_get_related (lv2Plugin, presetClass.get());
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // A bundle's manifest usually just names the preset and points to a further file with its
        // details. Loading the resource brings those in, and has to come before the label is asked
        // for.
        lilv_world_load_resource (world, preset);
        Node name (lilv_world_get (world, preset, label.get(), nullptr));
        // A preset without a label is kept, with an empty string.
        result[lilv_node_as_uri (preset)] = name != nullptr ? lilv_node_as_string (name.get()) : std::string();
    }
    lilv_nodes_free (related);
    return result;
}

// Maps each scale point's value to its label, sorted by value. A point lacking either is skipped,
// and of two points with the same value the one visited last remains.
std::map<float, std::string> Lv2World::scalePoints (const std::string& subjectUri) const
{
    const auto subject = uriNode (world, subjectUri), scalePoint = uriNode (world, LV2_CORE__scalePoint),
               label = uriNode (world, "http://www.w3.org/2000/01/rdf-schema#label"),
               value = uriNode (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    std::map<float, std::string> result;
    auto* points = lilv_world_find_nodes (world, subject.get(), scalePoint.get(), nullptr);
    LILV_FOREACH (nodes, i, points)
    {
        const auto* point = lilv_nodes_get (points, i);
        Node pointLabel (lilv_world_get (world, point, label.get(), nullptr));
        Node pointValue (lilv_world_get (world, point, value.get(), nullptr));
        if (pointLabel != nullptr && pointValue != nullptr)
            result[lilv_node_as_float (pointValue.get())] = lilv_node_as_string (pointLabel.get());
    }
    lilv_nodes_free (points);
    return result;
}

// Maps the URI of each parameter the plug-in declares as patch:writable to its first label, or to
// an empty string if it has none. These URIs are the ones setParameter takes.
std::map<std::string, std::string> Lv2World::writableParameters() const
{
    std::map<std::string, std::string> result;
    for (const auto& parameter : values (lilv_node_as_uri (lilv_plugin_get_uri (lv2Plugin)), LV2_PATCH__writable))
    {
        const auto labels = values (parameter, "http://www.w3.org/2000/01/rdf-schema#label");
        result[parameter] = labels.empty() ? std::string() : labels.front();
    }
    return result;
}

//==================================================================================================
const inlinedisplay::Interface* Lv2Instance::inlineDisplay() const
{
    return static_cast<const inlinedisplay::Interface*> (lilv_instance_get_extension_data (instance, inlinedisplay::interfaceUri));
}

// Returns null if the plug-in lacks the inline display extension or its render function; otherwise
// passes on whatever render returns. The surface is not freed here.
const inlinedisplay::Surface* Lv2Instance::renderInlineDisplay (std::uint32_t width, std::uint32_t maxHeight)
{
    const auto* display = inlineDisplay();
    if (display == nullptr || display->render == nullptr)
        return nullptr;
    return display->render (lilv_instance_get_handle (instance), width, maxHeight);
}

// The options and features built here hold addresses of this object's members, and the plug-in
// gets those addresses, so the object must stay where it is for the life of the instance. The
// values the options point to are set before instantiate, because the plug-in may read them there.
Lv2Instance::Lv2Instance (Lv2World& worldIn, double sampleRate, std::uint32_t maxBlockLengthIn, bool freeWheeling,
                          bool offerQueueDraw)
    : world (worldIn), maxBlockLength (maxBlockLengthIn)
{
    auto& urids = world.urids();
    mapData = { &urids, mapUri };
    unmapData = { &urids, unmapUri };
    // Block lengths from 0 up to the maximum are announced, and run holds to that upper bound
    // unless overlong runs are allowed.
    minBlock = 0;
    maxBlock = (std::int32_t) maxBlockLength;
    rate = (float) sampleRate;

    const auto intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    // Each entry points to a member that holds its value; the nominal length shares the maximum's.
    // The all-zero entry at the end tells the plug-in where the list stops.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &mapData };
    unmapFeature = { LV2_URID__unmap, &unmapData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature };
    // The plug-in may ask for a redraw from its audio thread, so the callback does no more than
    // raise an atomic counter. The lambda captures nothing and can therefore serve as a C function
    // pointer; the counter's address arrives as the handle.
    queueDraw = { &drawRequests, [] (void* handle) { static_cast<std::atomic<std::uint64_t>*> (handle)->fetch_add (1); } };
    queueDrawFeature = { inlinedisplay::queueDrawUri, &queueDraw };
    // When left out, the plug-in sees a host that cannot take redraw requests.
    if (offerQueueDraw)
        features.push_back (&queueDrawFeature);
    // The list must end in null. It is complete from here on, since features.data() is also passed
    // to later state calls.
    features.push_back (nullptr);

    const auto* plugin = world.plugin();
    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in's instantiate returned nothing");

    auto* lilvWorld = world.get();
    const auto audioClass = uriNode (lilvWorld, LV2_CORE__AudioPort), controlClass = uriNode (lilvWorld, LV2_CORE__ControlPort),
               atomClass = uriNode (lilvWorld, LV2_ATOM__AtomPort), inputClass = uriNode (lilvWorld, LV2_CORE__InputPort),
               latencyDesignation = uriNode (lilvWorld, LV2_CORE__latency),
               freeWheelingDesignation = uriNode (lilvWorld, LV2_CORE__freeWheeling),
               reportsLatency = uriNode (lilvWorld, LV2_CORE__reportsLatency),
               designationPredicate = uriNode (lilvWorld, LV2_CORE__designation);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    controlValues.assign (numPorts, 0.0f);
    // One buffer per port, indexed by port number. Output that nobody wants thus goes to a buffer
    // of its own and cannot overwrite the silence fed to an input.
    silentBuffers.assign (numPorts, std::vector<float> (maxBlockLength, 0.0f));
    atomInputBuffer.assign (atomBufferBytes / sizeof (std::uint64_t), 0);
    atomOutputBuffer.assign (atomBufferBytes / sizeof (std::uint64_t), 0);

    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            (isInput ? audioInputs : audioOutputs).push_back (index);
            lilv_instance_connect_port (instance, index, silentBuffers[index].data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            (isInput ? atomInput : atomOutput) = index;
            lilv_instance_connect_port (instance, index, isInput ? atomInputBuffer.data() : atomOutputBuffer.data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            // lilv hands over a node that has to be freed here. Without a declared default the
            // value stays 0.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            if (defaultValue != nullptr)
                controlValues[index] = lilv_node_as_float (defaultValue);
            lilv_node_free (defaultValue);

            // A latency port can be marked in two ways, by the reportsLatency property or by the
            // latency designation; either one is accepted.
            if (lilv_port_has_property (plugin, port, reportsLatency.get()))
                latencyPort = index;
            if (auto* designation = lilv_port_get (plugin, port, designationPredicate.get()))
            {
                if (lilv_node_equals (designation, latencyDesignation.get()))
                    latencyPort = index;
                // The caller's choice replaces the default read above, so this has to come after
                // it.
                if (lilv_node_equals (designation, freeWheelingDesignation.get()))
                    controlValues[index] = freeWheeling ? 1.0f : 0.0f;
                lilv_node_free (designation);
            }
            // The plug-in keeps this address and reads or writes the value on each run, so
            // controlValues must not be resized after this.
            lilv_instance_connect_port (instance, index, &controlValues[index]);
        }
        else
        {
            lilv_instance_connect_port (instance, index, nullptr);
        }
    }

    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        // LV2 requires an activated instance to be deactivated before it is freed.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Queues the change only; the plug-in learns of it in the next run. Two sets of the same parameter
// are both sent, in the order of the calls.
void Lv2Instance::setParameter (const std::string& parameterUri, float value)
{
    pendingSets.emplace_back (parameterUri, value);
}

// Null for input feeds silence, and null for output discards the result. Otherwise each must hold
// one pointer per audio port in that direction, in port order, with at least length samples behind
// each.
void Lv2Instance::run (const float* const* input, float* const* output, std::uint32_t length)
{
    // The instance's own buffers hold just maxBlockLength samples, so an overlong run needs both
    // of the caller's. With a bound of 512, a length of 600 throws unless allowOverlongRuns is set
    // and neither pointer is null.
    if (length > maxBlockLength && ! (allowOverlongRuns && input != nullptr && output != nullptr))
        throw std::runtime_error ("block longer than the bound the plug-in was given");

    auto& urids = world.urids();

    // The atom input: a sequence holding the queued patch:Set messages at frame 0.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapData);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomInputBuffer.data()), atomBufferBytes);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    for (const auto& [uri, value] : pendingSets)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (uri));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        // Ends the object; otherwise the next event would be counted as part of this one.
        lv2_atom_forge_pop (&forge, &objectFrame);
    }
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    // Each queued change is sent in one run only.
    pendingSets.clear();

    // The atom output: an empty chunk of the buffer's capacity for the plug-in to write into.
    auto* outputAtom = reinterpret_cast<LV2_Atom*> (atomOutputBuffer.data());
    // The header has to be renewed before each run, since the plug-in replaces it with that of its
    // own sequence. The size counts the body alone: 65536 - 8 = 65528 bytes.
    outputAtom->type = urids.map (LV2_ATOM__Chunk);
    outputAtom->size = atomBufferBytes - sizeof (LV2_Atom);

    // Audio ports are connected anew on each run, as the caller may pass other buffers each time
    // and the previous ones may be gone.
    for (std::size_t channel = 0; channel < audioInputs.size(); ++channel)
        lilv_instance_connect_port (instance, audioInputs[channel],
                                    input != nullptr ? const_cast<float*> (input[channel]) : silentBuffers[audioInputs[channel]].data());
    for (std::size_t channel = 0; channel < audioOutputs.size(); ++channel)
        lilv_instance_connect_port (instance, audioOutputs[channel],
                                    output != nullptr ? output[channel] : silentBuffers[audioOutputs[channel]].data());

    // The observer's two calls enclose nothing but the plug-in's own run, so this host's message
    // building and reading fall outside what it observes.
    if (observer != nullptr)
        observer->runStarts();
    lilv_instance_run (instance, length);
    if (observer != nullptr)
        observer->runEnded();
    readAnnouncements();
}

// Keeps the patch:Set messages of the latest run only; those of the run before are dropped first,
// even when the plug-in sent nothing.
void Lv2Instance::readAnnouncements()
{
    lastAnnouncements.clear();
    auto& urids = world.urids();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOutputBuffer.data());
    // A plug-in that wrote nothing leaves the type at Chunk, and there is no sequence to walk.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    const auto objectType = urids.map (LV2_ATOM__Object), setType = urids.map (LV2_PATCH__Set),
               floatType = urids.map (LV2_ATOM__Float), uridType = urids.map (LV2_ATOM__URID);
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != objectType)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != setType)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key that the object lacks leaves its pointer null. The final 0 ends the list of keys.
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
        // The types are checked before the casts below, which would otherwise misread the body. A
        // Set with an integer value, for example, is passed over.
        if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
            continue;
        lastAnnouncements.push_back ({ urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                       reinterpret_cast<const LV2_Atom_Float*> (value)->body });
    }
}

// Gives the value the plug-in last wrote to its latency port; before the first run that is the
// port's declared default, or 0. Empty if there is no such port.
std::optional<float> Lv2Instance::latency() const
{
    if (! latencyPort)
        return std::nullopt;
    return controlValues[*latencyPort];
}

namespace
{
const LV2_State_Interface* stateInterface (LilvInstance* instance)
{
    return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
}

// Reaches the two callbacks below as their opaque handle. A save sets only the saving pointer, a
// restore only the restoring one.
struct StateContext
{
    UridMap& urids;
    SavedState* saving = nullptr;
    const SavedState* restoring = nullptr;
    std::map<std::string, std::uint32_t> typeIds;
};

// Called by the plug-in for each property during save. Key and type are kept as URIs because the
// numbers mean something only within one UridMap. The bytes are copied, since the plug-in's
// pointer need not outlive the call; a key stored twice keeps the later value.
LV2_State_Status storeProperty (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                std::uint32_t type, std::uint32_t flags)
{
    auto& context = *static_cast<StateContext*> (handle);
    auto& property = context.saving->properties[context.urids.unmap (key)];
    property.type = context.urids.unmap (type);
    property.bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
    property.flags = flags;
    return LV2_STATE_SUCCESS;
}

// Called by the plug-in during restore. The returned pointer refers to the bytes inside the
// SavedState, so no copy is made and the plug-in must not free it. For an unknown key it returns
// null and leaves the three outputs untouched.
const void* retrieveProperty (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                              std::uint32_t* flags)
{
    auto& context = *static_cast<StateContext*> (handle);
    const auto found = context.restoring->properties.find (context.urids.unmap (key));
    if (found == context.restoring->properties.end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = context.urids.map (found->second.type);
    *flags = found->second.flags;
    return found->second.bytes.data();
}
} // namespace

SavedState Lv2Instance::saveState()
{
    const auto* state = stateInterface (instance);
    if (state == nullptr)
        throw std::runtime_error ("the plug-in has no state interface");
    SavedState saved;
    StateContext context { world.urids(), &saved, nullptr, {} };
    // The plug-in calls storeProperty from within save, so the saved state is complete when this
    // returns.
    const auto status = state->save (lilv_instance_get_handle (instance), storeProperty, &context,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (status != LV2_STATE_SUCCESS)
        throw std::runtime_error ("the plug-in failed to save its state");
    return saved;
}

bool Lv2Instance::applyPreset (const std::string& presetUri)
{
    const auto preset = uriNode (world.get(), presetUri);
    // Makes a preset usable even if presets() was not called before.
    lilv_world_load_resource (world.get(), preset.get());
    auto* state = lilv_state_new_from_world (world.get(), &mapData, preset.get());
    if (state == nullptr)
        return false;
    // Without a callback for port values, lilv passes on just the preset's state properties;
    // control ports keep their values. The call reports no outcome, so true means that the preset
    // was found and handed over.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
    lilv_state_free (state);
    return true;
}

void Lv2Instance::saveStateToFolder (const std::string& folder, const std::string& fileName)
{
    // The null callback for port values means that only the plug-in's state properties are
    // written, not its control port values.
    auto* state = lilv_state_new_from_instance (world.plugin(), instance, &mapData, nullptr, nullptr, nullptr,
                                                folder.c_str(), nullptr, nullptr,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr)
        throw std::runtime_error ("lilv made no state of the instance");
    const auto status = lilv_state_save (world.get(), &mapData, &unmapData, state, nullptr, folder.c_str(), fileName.c_str());
    // Freed before the status is checked, so that a failed save releases it too.
    lilv_state_free (state);
    if (status != 0)
        throw std::runtime_error ("lilv could not save the state into " + folder);
}

// Returns false if lilv can make no state from the file. As with a preset, port values in the file
// are not applied.
bool Lv2Instance::restoreStateFromFile (const std::string& path)
{
    auto* state = lilv_state_new_from_file (world.get(), &mapData, nullptr, path.c_str());
    if (state == nullptr)
        return false;
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
    lilv_state_free (state);
    return true;
}

// Goes straight to the plug-in, without lilv's state handling, and returns the plug-in's own
// LV2_State_Status. Success is 0 here, unlike the bool of the two restoring methods above.
int Lv2Instance::restoreState (const SavedState& saved)
{
    const auto* state = stateInterface (instance);
    if (state == nullptr)
        throw std::runtime_error ("the plug-in has no state interface");
    StateContext context { world.urids(), nullptr, &saved, {} };
    return (int) state->restore (lilv_instance_get_handle (instance), retrieveProperty, &context,
                                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}
} // namespace lv2host
