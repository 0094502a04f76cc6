/*
 * Checks output locations, and brings a plug-in to the settings asked for on the command line.
 * PluginSettings reads the state and preset files when it is constructed, and applyTo later puts
 * them into the plug-in, followed by the assignments. After each load the plug-in's state is saved
 * again and compared with what was loaded, which is how a rejected state is noticed. Failures are
 * thrown as HostError.
 */
#include "CommandSupport.h"

#include "AudioFiles.h"
#include "HostError.h"
#include "PluginStateBlob.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <utility>

namespace qshost
{

void requireWritableLocation (const juce::File& file)
{
    // Only the location is tested: an existing file passes, and a lack of write permission is left
    // for the write itself to report.
    if (file.isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": it is a directory");
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": no such directory");
}

juce::String channelText (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

void applyChannels (HostedPlugin& plugin, int channels)
{
    if (! plugin.setChannelLayout (channels, channels))
        throw HostError ("the plug-in refuses " + channelText (channels).toStdString() + " input and output");
}

//==================================================================================================
namespace
{
/** Two values from states: equal as numbers when both are numbers, else as text. */
bool sameStateValue (const juce::String& a, const juce::String& b)
{
    const auto x = parseNumber (a), y = parseNumber (b);
    // The tolerance is absolute and absorbs rounding in a save and reload: 10 and 10.0000005
    // agree, 10 and 10.00001 do not. Text such as "0.5" and "0.50" also matches this way.
    if (x && y)
        return std::abs (*x - *y) <= 1.0e-6;
    return a.trim() == b.trim();
}

/** True when the plug-in's state after a load agrees with the loaded one: every PARAM value of the
    loaded state is there, and every root attribute that both states carry has the loaded value. A
    plug-in that rejects a state keeps its own without telling; whatever its own differs in shows. */
bool stateWasTaken (const juce::XmlElement& wanted, HostedPlugin& plugin)
{
    const auto now = parseStateXml (plugin.saveState());
    if (now == nullptr)
        return false;

    // The comparison runs one way: a parameter that only the plug-in's current state has is
    // ignored, but one that is missing from it counts as a rejection.
    const auto currentValues = readParamValues (*now);
    for (const auto& [id, value] : readParamValues (wanted))
    {
        const auto found = currentValues.find (id);
        if (found == currentValues.end() || ! sameStateValue (found->second, value))
            return false;
    }

    std::map<juce::String, juce::String> currentAttributes;
    for (auto& [name, value] : readAttributes (*now))
        currentAttributes.emplace (std::move (name), std::move (value));
    for (const auto& [name, value] : readAttributes (wanted))
    {
        const auto found = currentAttributes.find (name);
        // Unlike a parameter above, an attribute absent from the current state is no mismatch.
        if (found != currentAttributes.end() && ! sameStateValue (found->second, value))
            return false;
    }
    return true;
}
} // namespace

// Members are initialised in the order of their declaration, so state must stay declared between
// file and xml: it is read from the one and parsed into the other.
StateFile::StateFile (const juce::File& f) : file (f), state (readBinaryFile (f, "state file")), xml (parseStateXml (state))
{
    if (xml == nullptr)
        throw HostError ("the file " + file.getFullPathName().toStdString() + " is not a plug-in state");
}

void StateFile::loadInto (HostedPlugin& plugin) const
{
    plugin.loadState (state);
    if (! stateWasTaken (*xml, plugin))
        throw HostError ("the plug-in rejected the state in " + file.getFullPathName().toStdString());
}

// Both files are read here, so a bad one throws before applyTo changes the plug-in.
PluginSettings::PluginSettings (const Arguments& arguments) : assignments (arguments.assignments)
{
    if (arguments.has ("state-in"))
        state.emplace (fileArgument (arguments.get ("state-in")));
    if (arguments.has ("preset"))
        preset.emplace (Vst3PresetFile::read (fileArgument (arguments.get ("preset"))));
}

// Later steps override earlier ones: a state that sets highBoost to 4 followed by highBoost=10
// ends at 10. Each load is checked at once, because a later step could change a value and make an
// accepted state look rejected.
void PluginSettings::applyTo (HostedPlugin& plugin) const
{
    if (state)
        state->loadInto (plugin);
    if (preset)
    {
        preset->applyTo (plugin);
        if (! stateWasTaken (*preset->stateXml, plugin))
            throw HostError ("the plug-in rejected the state in the preset " + preset->name.toStdString());
    }
    for (const auto& assignment : assignments)
        plugin.setParameterAssignment (assignment);
}

juce::String PluginSettings::summary() const
{
    juce::StringArray parts;
    if (state)
        parts.add ("state " + state->file.getFileName());
    // The preset is shown without its extension, while the state file above keeps its own.
    if (preset)
        parts.add ("preset " + juce::File (preset->name).getFileNameWithoutExtension());
    for (const auto& assignment : assignments)
        parts.add (assignment);
    return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (", ");
}

void printStateSummary (HostedPlugin& plugin)
{
    for (const auto& p : plugin.getParameters())
        std::cout << "  " << p.identifier << " = " << plugin.getParameterText (p.identifier) << "\n";

    const auto xml = parseStateXml (plugin.saveState());
    // The parameters are already printed by now, so a state that is not readable XML only shortens
    // the summary.
    if (xml == nullptr)
        return;
    constexpr std::size_t shownAttributes = 16;
    constexpr int shownCharacters = 80;
    const auto attributes = readAttributes (*xml);
    std::cout << "  root element <" << xml->getTagName() << ">" << (attributes.empty() ? "" : ":");
    for (std::size_t i = 0; i < std::min (attributes.size(), shownAttributes); ++i)
    {
        const auto& [name, value] = attributes[i];
        // Three dots take the place of the tail, so the result is 80 characters at most: a value
        // of 100 characters shows its first 77.
        const auto shown = value.length() > shownCharacters ? value.substring (0, shownCharacters - 3) + "..." : value;
        std::cout << " " << name << "=\"" << shown << "\"";
    }
    // With 20 attributes, 16 are printed and this reports 4 more.
    if (attributes.size() > shownAttributes)
        std::cout << " and " << attributes.size() - shownAttributes << " more attributes";
    std::cout << "\n";
}

} // namespace qshost
