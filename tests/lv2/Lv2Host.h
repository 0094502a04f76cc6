#pragma once
// A small LV2 host on lilv, with none of the plug-in framework's code: it loads one bundle, offers
// the features a JUCE-built LV2 plug-in insists on (URID map and unmap, options with the block
// lengths and the sample rate, bounded block length), connects every port, sets parameters with
// patch:Set messages on the atom input, reads what the plug-in writes to its atom output, saves
// and restores state through the state interface, and asks for the plug-in's inline display as
// Ardour does (the host's queue_draw offered as a feature, the picture drawn through the interface
// the plug-in gives as extension data).

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv2host
{
/** URIs and their numbers, for the lifetime of a world; map and unmap may run on any thread. */
class UridMap
{
public:
    std::uint32_t map (const std::string& uri);
    std::string unmap (std::uint32_t urid) const
    {
        const auto* uri = find (urid);
        return uri != nullptr ? uri : std::string();
    }
    /** The URI of a number, kept as long as the map lives; null for a number never handed out. */
    const char* find (std::uint32_t urid) const;

private:
    mutable std::mutex mutex;
    std::map<std::string, std::uint32_t> ids;
    std::deque<std::string> uris; // a deque never moves its elements, so c_str() stays valid
};

/** A lilv world that has loaded one bundle and found the plug-in with the given URI in it. */
class Lv2World
{
public:
    /** Throws std::runtime_error when the bundle has no such plug-in. */
    Lv2World (const std::string& bundleDirectory, const std::string& pluginUri);
    ~Lv2World();

    LilvWorld* get() const noexcept { return world; }
    const LilvPlugin* plugin() const noexcept { return lv2Plugin; }
    UridMap& urids() noexcept { return uridMap; }

    /** True when the description of the plug-in states (subject, predicate, object), the object
        being a URI. */
    bool states (const std::string& predicate, const std::string& objectUri) const;
    /** The values of a predicate on a subject, as strings (URIs as URIs, literals as their text). */
    std::vector<std::string> values (const std::string& subjectUri, const std::string& predicate) const;

    /** The lv2:scalePoint entries of a subject, by rdf:value, with their rdfs:label. */
    std::map<float, std::string> scalePoints (const std::string& subjectUri) const;

    /** The presets the bundle names for the plug-in (pset:Preset, lv2:appliesTo it), URI to
        rdfs:label; each preset's own description is loaded on the way. */
    std::map<std::string, std::string> presets() const;

    /** The plug-in's parameters (patch:writable), URI to rdfs:label. */
    std::map<std::string, std::string> writableParameters() const;

    Lv2World (const Lv2World&) = delete;
    Lv2World& operator= (const Lv2World&) = delete;

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* lv2Plugin = nullptr;
    UridMap uridMap;
};

/** The inline-display extension (http://harrisonconsoles.com/lv2/inlinedisplay) as a host sees
    it, written from its published definition. */
namespace inlinedisplay
{
inline constexpr const char* interfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* queueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";
inline constexpr const char* inGuiUri = "http://harrisonconsoles.com/lv2/inlinedisplay#in_gui";

/** ARGB32 pixels, premultiplied, native byte order, rows of stride bytes; the plug-in's memory. */
struct Surface
{
    unsigned char* data;
    int width;
    int height;
    int stride;
};

struct Interface
{
    Surface* (*render) (void* instance, std::uint32_t width, std::uint32_t maxHeight);
};

/** The data of the host's queue_draw feature. */
struct QueueDraw
{
    void* handle;
    void (*queue_draw) (void* handle);
};
} // namespace inlinedisplay

/** One value the plug-in announced on its atom output. */
struct Announcement
{
    std::string property; ///< the parameter's URI
    float value = 0.0f;
};

/** A saved plug-in state: every property the plug-in stored, key URI to type URI and bytes. */
struct SavedState
{
    struct Property
    {
        std::string type;
        std::vector<char> bytes;
        std::uint32_t flags = 0;
    };
    std::map<std::string, Property> properties;
};

/** One instance of the plug-in, with stereo buffers of a fixed maximum length. */
class Lv2Instance
{
public:
    /** Throws std::runtime_error when instantiate returns nothing. The options offered are the
        sample rate and the block lengths (minimum 0, maximum and nominal maxBlockLength); the
        inline display's queue_draw is offered unless told otherwise. */
    Lv2Instance (Lv2World& world, double sampleRate, std::uint32_t maxBlockLength, bool freeWheeling = true,
                 bool offerQueueDraw = true);
    ~Lv2Instance();

    /** Queues a patch:Set of the parameter (its URI) to the plain value; sent with the next run. */
    void setParameter (const std::string& parameterUri, float value);

    /** Runs one block: input and output hold `length` samples per channel (2 channels). */
    void run (const float* const* input, float* const* output, std::uint32_t length);

    /** Lets run pass more samples than the bound the plug-in was given, as a host that breaks its
        promise would (with buffers of its own only); by default they are refused. */
    void setAllowOverlongRuns (bool allow) noexcept { allowOverlongRuns = allow; }

    /** Told just before and just after the plug-in's own run, on the thread that runs it. */
    struct RunObserver
    {
        virtual ~RunObserver() = default;
        virtual void runStarts() = 0;
        virtual void runEnded() = 0;
    };
    void setRunObserver (RunObserver* newObserver) noexcept { observer = newObserver; }

    /** What the plug-in wrote to its atom output in the last run: its patch:Set messages. */
    const std::vector<Announcement>& announcements() const noexcept { return lastAnnouncements; }

    /** The value of the latency output port after the last run; nothing without such a port. */
    std::optional<float> latency() const;

    /** Applies a preset as most LV2 hosts do, through lilv: lilv makes a state of the preset's
        description and hands it to the plug-in's state interface. False when lilv finds no state
        in the preset. */
    bool applyPreset (const std::string& presetUri);

    SavedState saveState();
    /** Returns the plug-in's status code (0 for success). */
    int restoreState (const SavedState& state);

    /** Saves the plug-in's state with lilv into a folder, as the hosts that keep LV2 states in
        their sessions do: the file, and a manifest.ttl naming it. Throws std::runtime_error when
        lilv cannot. */
    void saveStateToFolder (const std::string& folder, const std::string& fileName);
    /** Restores a state that lilv saved into a file; false when lilv cannot read one there. */
    bool restoreStateFromFile (const std::string& path);

    /** The plug-in's inline-display interface (its extension data), or null. */
    const inlinedisplay::Interface* inlineDisplay() const;
    /** The plug-in's picture through that interface (as a host's GUI thread asks for it), or null
        without the interface or when the plug-in draws nothing. */
    const inlinedisplay::Surface* renderInlineDisplay (std::uint32_t width, std::uint32_t maxHeight);
    /** How often the plug-in has called the host's queue_draw; any thread. */
    std::uint64_t redrawRequests() const noexcept { return drawRequests.load(); }

    /** The plug-in's own handle (what an LV2 UI with instance access is given) and the URID map
        it was given. */
    void* handle() const noexcept { return lilv_instance_get_handle (instance); }
    const LV2_URID_Map* uridMap() const noexcept { return &mapData; }

    std::uint32_t numAudioInputs() const noexcept { return (std::uint32_t) audioInputs.size(); }
    std::uint32_t numAudioOutputs() const noexcept { return (std::uint32_t) audioOutputs.size(); }

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

private:
    void readAnnouncements();

    Lv2World& world;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
    std::int32_t minBlock = 0, maxBlock = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    inlinedisplay::QueueDraw queueDraw {};
    std::atomic<std::uint64_t> drawRequests { 0 };
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {}, queueDrawFeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::uint32_t maxBlockLength = 0;
    bool allowOverlongRuns = false;
    RunObserver* observer = nullptr;

    std::vector<std::uint32_t> audioInputs, audioOutputs;
    std::optional<std::uint32_t> atomInput, atomOutput, latencyPort;
    std::vector<float> controlValues;      // one per port, for control ports
    std::vector<std::vector<float>> silentBuffers; // for audio ports when run is handed nothing
    std::vector<std::uint64_t> atomInputBuffer, atomOutputBuffer;
    std::vector<std::pair<std::string, float>> pendingSets;
    std::vector<Announcement> lastAnnouncements;
};
} // namespace lv2host
