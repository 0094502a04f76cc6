#pragma once

// The factory presets as the tests see them: the preset table the build read, and the VST3
// preset files it made from it (or those in QUILLSTONE_TEST_VST3_PRESETS, e.g. the unpacked
// package's).

#include "HostedPlugin.h"
#include "PresetTable.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace integration
{
inline const std::vector<presets::Preset>& factoryPresets()
{
    static const auto table = presets::readPresetTable (QUILLSTONE_PRESET_TABLE);
    return table;
}

inline juce::File vst3PresetsFolder()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("QUILLSTONE_TEST_VST3_PRESETS", {});
    return juce::File (chosen.isNotEmpty() ? chosen : juce::String (QUILLSTONE_VST3_PRESETS_DIR));
}

inline juce::File vst3PresetFile (const presets::Preset& preset)
{
    return vst3PresetsFolder().getChildFile (juce::String (preset.fileStem()) + ".vstpreset");
}

/** Sets every parameter of the preset through the host's parameter interface, as a user would. */
inline void setByHand (qshost::HostedPlugin& plugin, const presets::Preset& preset)
{
    for (const auto& value : preset.values)
        plugin.setParameter (value.id, value.text);
}
} // namespace integration
