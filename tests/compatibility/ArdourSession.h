#pragma once

// What an Ardour session file (.ardour) keeps of a VST3 plug-in inserted in a track: the plug-in's
// saved state (Ardour's "chunk", a VST3 preset stream) and the value of each parameter by its VST3
// ID, normalised, as Ardour sets them again when it opens the session.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace compatibility
{
struct ArdourVst3Insert
{
    juce::MemoryBlock chunk;
    std::vector<std::pair<std::uint32_t, double>> values; // VST3 parameter ID, normalised value
};

/** The first insert of the VST3 class `classId` (32 hexadecimal characters) in the session file.
    Throws std::runtime_error when the file cannot be read or holds no such insert with a state. */
ArdourVst3Insert readArdourVst3Insert (const juce::File& session, const juce::String& classId);
} // namespace compatibility
