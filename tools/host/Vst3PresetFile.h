#pragma once

// Steinberg's VST3 preset file (.vstpreset), read and checked, and handed to a hosted plug-in
// through JUCE's VST3 hosting, which hands the component's state to the component (and to its
// edit controller) only when the file's class ID is the plug-in's.
//
//   bytes 0-3    "VST3"
//   bytes 4-7    format version (32-bit little-endian), 1
//   bytes 8-39   the class ID of the plug-in's processor: 32 hexadecimal characters
//   bytes 40-47  offset of the chunk list (64-bit little-endian)
//   chunks       the component's state ('Comp'), possibly the controller's ('Cont') and others
//   chunk list   "List", the number of entries (32-bit), then per entry its four-character ID and
//                its offset and size (64-bit each)

#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace qshost
{
struct Vst3PresetFile final
{
    juce::MemoryBlock bytes;          ///< the whole file, as read
    juce::String classId;             ///< the 32 characters of the header
    juce::MemoryBlock componentState; ///< the 'Comp' chunk
    std::unique_ptr<juce::XmlElement> stateXml; ///< the component state's XML, for a JUCE plug-in's state

    /** Reads and checks a preset file's content; throws HostError naming the file (`name`) and
        what is wrong with it: too short, not a VST3 preset, an unknown format version, a class ID
        that is not 32 hexadecimal characters, a chunk list or chunk outside the file, no component
        state, or a component state that is not a plug-in state. */
    Vst3PresetFile (juce::MemoryBlock content, const juce::String& name);

    /** Reads the file, then as above; also throws HostError when it cannot be read. */
    static Vst3PresetFile read (const juce::File& file);

    /** Hands the preset to the plug-in as a VST3 host's preset browser does. Throws HostError when
        the host refuses it: the class ID is not the plug-in's, or the plug-in is no VST3. Whether
        the plug-in took the state it has to say for itself (a plug-in that rejects a state keeps its own). */
    void applyTo (HostedPlugin& plugin) const;

    juce::String name;
};
} // namespace qshost
