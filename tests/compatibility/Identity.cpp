// Everything hosts store to find the plug-in and its settings again, read from the built modules
// through real hosting code (JUCE's VST3 hosting in our host library, lilv): the VST3 class IDs,
// each parameter's VST3 ID, title, range, steps and default, the wrapper's bypass, the LV2 URI, its
// ports, its parameters' URIs, its presets' URIs, and the saved state's shape in both formats. A
// session, a preset or an automation lane that a host saved names these; one that changes makes
// the host report the plug-in missing, or open it at its defaults.
//
//   quillstone_identity list VST3_BUNDLE LV2_BUNDLE   prints the identity, one "key = value" a line
//   quillstone_identity check FILE                    compares this build's with FILE (as list
//                                                     printed it for a released version) and names
//                                                     every key that changed or went (exit status 1
//                                                     if any did) and every one that came (which
//                                                     a host that saved the release never names)
// A build without the LV2 plug-in (Windows) reads and compares the VST3 entries alone.

#include "PluginModule.h"
#include "PluginStateBlob.h"

#if QUILLSTONE_IDENTITY_LV2
 #include "Lv2Host.h"

 #include <lilv/lilv.h>
#endif

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using Identity = std::map<std::string, std::string>;

std::string joined (const juce::StringArray& items)
{
    return items.joinIntoString (" | ").toStdString();
}

void addVst3 (Identity& identity, const juce::File& bundle)
{
    for (const auto& c : qshost::readFactoryInfo (bundle).classes)
        identity["vst3.class." + c.category] = c.classId;

    qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    for (const auto& p : plugin->getParameters())
    {
        const auto key = "vst3.parameter." + std::to_string (p.index) + "." + p.identifier.toStdString();
        identity[key + ".id"] = std::to_string (p.vstId);
        identity[key + ".title"] = p.name.toStdString();
        identity[key + ".steps"] = std::to_string (p.numSteps);
        identity[key + ".range"] = p.numSteps > 0 ? joined (p.stepTexts) : (p.minText + " .. " + p.maxText).toStdString();
        identity[key + ".default"] = p.defaultText.toStdString();
    }
    if (const auto& bypass = plugin->getBypassParameter())
        identity["vst3.bypass.id"] = std::to_string (bypass->vstId);

    // The state: its root element, the root's attributes and the ids of its PARAM children.
    const auto xml = qshost::parseStateXml (plugin->saveState());
    if (xml == nullptr)
    {
        identity["vst3.state"] = "not JUCE's binary XML";
        return;
    }
    identity["vst3.state.root"] = xml->getTagName().toStdString();
    juce::StringArray attributes;
    for (const auto& [name, value] : qshost::readAttributes (*xml))
        attributes.add (name);
    identity["vst3.state.attributes"] = joined (attributes);
    identity["vst3.state.stateVersion"] = xml->getStringAttribute ("stateVersion").toStdString();
    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName() + " " + child->getStringAttribute ("id"));
    children.sort (false);
    identity["vst3.state.children"] = joined (children);
}

#if QUILLSTONE_IDENTITY_LV2
std::string nodeText (const LilvNode* node)
{
    return node == nullptr ? std::string() : std::string (lilv_node_as_string (node));
}

void addLv2 (Identity& identity, const juce::File& bundle)
{
    lv2host::Lv2World world (bundle.getFullPathName().toStdString(), QUILLSTONE_LV2_URI);
    const auto* plugin = world.plugin();
    identity["lv2.uri"] = nodeText (lilv_plugin_get_uri (plugin));
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        identity["lv2.port." + std::to_string (i)] = nodeText (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i)));

    for (const auto& [uri, label] : world.writableParameters())
    {
        const auto first = [&] (const char* predicate)
        {
            const auto found = world.values (uri, predicate);
            return found.empty() ? std::string() : found.front();
        };
        identity["lv2.parameter." + uri] = label + "; " + first ("http://lv2plug.in/ns/lv2core#minimum") + " .. "
                                           + first ("http://lv2plug.in/ns/lv2core#maximum") + ", default "
                                           + first ("http://lv2plug.in/ns/lv2core#default");
    }
    for (const auto& [uri, label] : world.presets())
        identity["lv2.preset." + uri] = label;

    lv2host::Lv2Instance instance (world, 48000.0, 512, true);
    for (const auto& [key, property] : instance.saveState().properties)
        identity["lv2.state.key." + key] = property.type;
}
#endif

Identity identityOf (const juce::File& vst3Bundle, [[maybe_unused]] const juce::File& lv2Bundle)
{
    Identity identity;
    addVst3 (identity, vst3Bundle);
   #if QUILLSTONE_IDENTITY_LV2
    addLv2 (identity, lv2Bundle);
   #endif
    return identity;
}

Identity readIdentity (const std::string& path)
{
    Identity identity;
    std::ifstream file (path);
    std::string line;
    while (std::getline (file, line))
    {
        const auto separator = line.find (" = ");
        if (line.empty() || line[0] == '#' || separator == std::string::npos)
            continue;
        if (! QUILLSTONE_IDENTITY_LV2 && line.rfind ("lv2.", 0) == 0)
            continue;
        identity[line.substr (0, separator)] = line.substr (separator + 3);
    }
    return identity;
}

int check (const Identity& now, const std::string& path)
{
    const auto released = readIdentity (path);
    if (released.empty())
    {
        std::fprintf (stderr, "quillstone_identity: nothing to compare with in %s\n", path.c_str());
        return 1;
    }
    int changes = 0, added = 0;
    for (const auto& [key, value] : released)
    {
        const auto found = now.find (key);
        if (found == now.end())
            std::printf ("GONE: %s (was \"%s\")\n", key.c_str(), value.c_str()), ++changes;
        else if (found->second != value)
            std::printf ("CHANGED: %s is \"%s\", was \"%s\"\n", key.c_str(), found->second.c_str(), value.c_str()), ++changes;
    }
    for (const auto& [key, value] : now)
        if (released.count (key) == 0)
            std::printf ("new: %s = \"%s\" (not in %s)\n", key.c_str(), value.c_str(), path.c_str()), ++added;
    if (changes == 0)
        std::printf ("the plug-in's identity is as released: %zu entries, %d added since\n", released.size(), added);
    else
        std::printf ("%d entries of the plug-in's identity differ from %s\n", changes, path.c_str());
    return changes == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    try
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        if (args.size() == 3 && args[0] == "list")
        {
            for (const auto& [key, value] : identityOf (juce::File (args[1]), juce::File (args[2])))
                std::printf ("%s = %s\n", key.c_str(), value.c_str());
            return 0;
        }
        if (args.size() == 2 && args[0] == "check")
        {
            const auto vst3 = juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
           #if QUILLSTONE_IDENTITY_LV2
            const auto lv2 = juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory();
           #else
            const juce::File lv2;
           #endif
            return check (identityOf (vst3, lv2), args[1]);
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "quillstone_identity: %s\n", error.what());
        return 1;
    }
    std::fprintf (stderr, "usage: quillstone_identity list VST3_BUNDLE LV2_BUNDLE\n"
                          "       quillstone_identity check FILE\n");
    return 2;
}
