#pragma once

// The factory preset table (factory-presets.txt) as data: each preset's group, name and a value
// for every one of the plug-in's eleven parameters. Standard library only, so that the generator,
// the VST3 tests (which never link the plug-in) and the LV2 tests all read the same table the same way.

#include <string>
#include <vector>

namespace presets
{
/** One parameter's value in a preset. */
struct PresetValue
{
    std::string id;   ///< the parameter's identifier
    std::string text; ///< as written: a choice's label, on/off, or a number
    float raw = 0.0f; ///< in the plug-in's own units: a choice's index, 0 or 1 for a switch, the number
    bool isChoice = false;
    bool isSwitch = false;
};

struct Preset
{
    std::string group;              ///< the source it is for, also its bank ("Kick")
    std::string name;               ///< the job ("deep and tight")
    std::vector<PresetValue> values; ///< every parameter once, in the plug-in's order

    /** "Kick: deep and tight", as hosts show it. */
    std::string displayName() const { return group + ": " + name; }
    /** "Kick - deep and tight", for a file name. */
    std::string fileStem() const { return group + " - " + name; }
    /** "kick-deep-and-tight": lower-case letters and digits joined by single hyphens. */
    std::string slug() const;
    const PresetValue& value (const std::string& id) const;
};

/** Reads a table; throws std::runtime_error naming the line for anything that is not a full,
    valid setting: a missing, repeated or unknown parameter, a choice label or switch that does not
    exist, a number that does not parse, a repeated name. */
std::vector<Preset> readPresetTable (const std::string& path);
std::vector<Preset> parsePresetTable (const std::string& text, const std::string& sourceName = "table");

/** Lower-case letters and digits of a text joined by single hyphens. */
std::string slugOf (const std::string& text);
} // namespace presets
