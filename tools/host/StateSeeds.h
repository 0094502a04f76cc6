#pragma once

// Quillstone's own view of its state: the two analog-noise seeds it keeps as attributes of the
// state's root element. The integration tests compare them between instances and formats. The
// command-line host does not use this: it reads and reports any plug-in's state generically
// (PluginStateBlob.h).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace qshost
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

} // namespace qshost
