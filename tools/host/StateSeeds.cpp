/*
 * Parses a saved state as XML and reads both seeds from its root element, giving nothing unless
 * both are there, never half a pair.
 */
#include "StateSeeds.h"

#include "PluginStateBlob.h"

namespace qshost
{

std::optional<NoiseSeeds> readNoiseSeeds (const juce::MemoryBlock& state)
{
    const auto xml = parseStateXml (state);
    if (xml == nullptr)
        return std::nullopt;

    const auto left = readUnsignedAttribute (*xml, "leftNoiseSeed");
    const auto right = readUnsignedAttribute (*xml, "rightNoiseSeed");
    if (! left || ! right)
        return std::nullopt;
    return NoiseSeeds { *left, *right };
}

} // namespace qshost
