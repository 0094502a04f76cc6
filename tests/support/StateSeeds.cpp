/*
 * Reads the pair of noise seeds from the attributes of a saved state's XML root. The plug-in
 * overload saves the instance's state, passes it to the blob overload and turns an empty result
 * into an exception.
 */
#include "StateSeeds.h"

#include "HostError.h"
#include "PluginStateBlob.h"

namespace stateseeds
{

std::optional<NoiseSeeds> readNoiseSeeds (const juce::MemoryBlock& state)
{
    const auto xml = qshost::parseStateXml (state);
    if (xml == nullptr)
        return std::nullopt;

    const auto left = qshost::readUnsignedAttribute (*xml, "leftNoiseSeed");
    const auto right = qshost::readUnsignedAttribute (*xml, "rightNoiseSeed");
    // One seed without the other counts as none.
    if (! left || ! right)
        return std::nullopt;
    return NoiseSeeds { *left, *right };
}

NoiseSeeds readNoiseSeeds (qshost::HostedPlugin& plugin)
{
    const auto seeds = readNoiseSeeds (plugin.saveState());
    if (! seeds)
        throw qshost::HostError ("the plug-in's state carries no noise seeds");
    return *seeds;
}

} // namespace stateseeds
