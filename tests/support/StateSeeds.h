#pragma once

// Quillstone's own view of its state: the two analog-noise seeds it keeps as attributes of the
// state's root element. The integration and LV2 tests compare them between instances and formats.
// The host library knows no plug-in's state in particular (PluginStateBlob.h); this is the tests'.

#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace stateseeds
{

/** The seeds of the left and the right channel's analog noise. */
struct NoiseSeeds
{
    std::uint32_t left = 0;
    std::uint32_t right = 0;

    bool operator== (const NoiseSeeds& other) const { return left == other.left && right == other.right; }
    bool operator!= (const NoiseSeeds& other) const { return ! operator== (other); }
};

/** The seeds of a state, or nothing when the state is not readable or lacks them. */
std::optional<NoiseSeeds> readNoiseSeeds (const juce::MemoryBlock& state);

/** The seeds in the instance's current state; throws qshost::HostError if the state has none. */
NoiseSeeds readNoiseSeeds (qshost::HostedPlugin& plugin);

} // namespace stateseeds
