#pragma once

// The preset files of each format, written from presets and their states.
//
// VST3: Steinberg's preset file format. A 48-byte header ("VST3", format version 1, the
// processor's class ID as 32 hexadecimal characters, the offset of the chunk list), the
// component's state as the 'Comp' chunk, then the chunk list ("List", the number of entries, and
// per entry its four-character ID, offset and size, all little-endian).
//
// LV2: presets of the presets extension in the plug-in's bundle (presets.ttl), each with its label,
// its bank and the state as the framework's LV2 wrapper stores it, and each named in the bundle's
// manifest.

#include "PresetTable.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace presetfiles
{
struct Entry
{
    const presets::Preset* preset;
    juce::MemoryBlock state; ///< the plug-in's saved state for it
};

/** The VST3 class ID of the plug-in's processor, as the preset file writes it. */
juce::String processorClassId();

/** A .vstpreset file's content. */
juce::MemoryBlock vst3PresetFile (const juce::String& classId, const juce::MemoryBlock& componentState);

/** Writes every preset into the folder, which is created; other .vstpreset files there are
    removed. Throws std::runtime_error when a file cannot be written. */
void writeVst3Presets (const std::vector<Entry>& entries, const juce::File& folder);

/** Writes presets.ttl into the bundle and names each preset in its manifest.ttl (replacing what an
    earlier run added). Throws std::runtime_error when the bundle has no manifest or a file cannot
    be written. */
void writeLv2Presets (const std::vector<Entry>& entries, const juce::File& bundle);
} // namespace presetfiles
