// The saved state: the parameter tree with its format version and the two noise seeds, as XML
// inside the framework's binary wrapper. A restore is all or nothing: the version and every
// parameter value are checked before anything changes, and a blob that fails is ignored.

#include "processor/StatePersistence.h"

#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"
#include "statetext/StateTextLimits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>
#include <vector>

namespace
{
const juce::Identifier stateVersionId { "stateVersion" };
const juce::Identifier seedIds[2] { "leftNoiseSeed", "rightNoiseSeed" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// A complete, finite decimal number, white space around it allowed.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

namespace statePersistence
{
std::optional<int> readStateVersion (const juce::ValueTree& tree)
{
    if (! tree.hasProperty (stateVersionId))
        return 0;

    const auto& property = tree.getProperty (stateVersionId);
    if (! (property.isInt() || property.isInt64() || property.isString()))
        return std::nullopt;

    const auto text = property.toString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    std::uint64_t value = 0;
    for (const auto character : text)
    {
        value = value * 10 + static_cast<std::uint64_t> (character - '0');
        if (value > static_cast<std::uint64_t> (std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
    }
    return static_cast<int> (value);
}

bool validateParameterTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : parameterIds::all)
    {
        int counted = 0;
        std::optional<double> number;

        for (const auto& child : tree)
        {
            if (child.getProperty (idProperty).toString() != id)
                continue;

            if (! child.hasType (paramType) || ! child.hasProperty (valueProperty))
                return false;

            ++counted;
            number = parseNumber (child.getProperty (valueProperty).toString());
        }

        auto* parameter = parameters.getParameter (id);
        if (counted != 1 || ! number.has_value() || parameter == nullptr)
            return false;

        const auto& range = parameter->getNormalisableRange();
        if (! (*number >= static_cast<double> (range.start) && *number <= static_cast<double> (range.end)))
            return false;
    }
    return true;
}

void settleParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        auto* parameter = child.hasType (paramType) ? parameters.getParameter (child.getProperty (idProperty).toString())
                                                    : nullptr;
        if (parameter == nullptr)
            continue;

        const auto number = parseNumber (child.getProperty (valueProperty).toString());
        if (! number.has_value())
            continue;

        const auto held = parameter->convertFrom0to1 (parameter->convertTo0to1 (static_cast<float> (*number)));
        const auto readByFramework = static_cast<float> (child.getProperty (valueProperty));
        if (! juce::exactlyEqual (readByFramework, held))
            child.setProperty (valueProperty, held, nullptr);
    }
}

bool isSafeForXmlReader (const void* data, int sizeInBytes)
{
    // The blob's frame: magic, length, text. A frame that is not this is left to the framework's
    // reader, which refuses it.
    constexpr std::uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto readLittleEndian = [bytes] (int offset) {
        return static_cast<std::uint32_t> (bytes[offset]) | (static_cast<std::uint32_t> (bytes[offset + 1]) << 8)
             | (static_cast<std::uint32_t> (bytes[offset + 2]) << 16) | (static_cast<std::uint32_t> (bytes[offset + 3]) << 24);
    };
    const auto length = static_cast<std::int32_t> (readLittleEndian (4));
    if (readLittleEndian (0) != magic || length <= 0)
        return true;

    const auto textBytes = std::min (static_cast<std::size_t> (sizeInBytes - 8), static_cast<std::size_t> (length));
    return xmlLimits::isReadable ({ reinterpret_cast<const char*> (bytes + 8), textBytes });
}

bool hasUniquePropertyNames (const juce::ValueTree& root)
{
    // Names are pooled, so equal names are one pointer. The walk keeps its own list of trees to
    // visit: its stack does not grow with the tree's depth.
    std::unordered_set<const void*> seen;
    std::vector<juce::ValueTree> pending { root };
    while (! pending.empty())
    {
        const auto tree = std::move (pending.back());
        pending.pop_back();

        seen.clear();
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! seen.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second)
                return false;
        for (const auto& child : tree)
            pending.push_back (child);
    }
    return true;
}

std::optional<std::uint32_t> validSeedOf (const juce::var& property)
{
    const auto value = static_cast<juce::int64> (property);
    if (value >= 1 && value <= static_cast<juce::int64> (std::numeric_limits<std::uint32_t>::max()))
        return static_cast<std::uint32_t> (value);
    return std::nullopt;
}
} // namespace statePersistence

void QuillstoneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::mutex> oneStateCallAtATime (stateCallLock);
    auto copy = parameters.copyState();
    copy.setProperty (stateVersionId, currentStateVersion, nullptr);

    // A parameter a careless host set to NaN plays its last finite value; that is what is saved,
    // as a NaN would make the whole state unreadable.
    for (auto child : copy)
    {
        const auto* held = child.hasType (paramType) ? heldValueOf (child.getProperty (idProperty).toString()) : nullptr;
        if (held != nullptr && ! std::isfinite (static_cast<double> (child.getProperty (valueProperty))))
            child.setProperty (valueProperty, held->lastHeld(), nullptr);
    }
    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuillstoneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::lock_guard<std::mutex> oneStateCallAtATime (stateCallLock);
    if (! statePersistence::isSafeForXmlReader (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // A repeated attribute would be read one way now (the first) and saved another (the last).
    auto restored = juce::ValueTree::fromXml (*xml);
    if (! statePersistence::hasUniquePropertyNames (restored))
        return;

    const auto version = statePersistence::readStateVersion (restored);
    if (! version.has_value() || *version > currentStateVersion)
        return;

    if (! statePersistence::validateParameterTree (restored, parameters))
        return;

    if (*version == 0)
        restored.setProperty (stateVersionId, currentStateVersion, nullptr);
    statePersistence::settleParameterValues (restored, parameters);

    // The seeds are settled in the new tree before it goes live: the live tree is only ever
    // changed under the framework's lock, which a save on another thread takes too.
    syncNoiseSeedsWithState (restored);
    parameters.replaceState (restored);
    announceParameterValues();
}

void QuillstoneAudioProcessor::syncNoiseSeedsWithState (juce::ValueTree& tree)
{
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        const auto& id = seedIds[channel];
        const auto stored = tree.hasProperty (id) ? statePersistence::validSeedOf (tree.getProperty (id)) : std::nullopt;
        if (stored.has_value())
            noiseSeeds[channel].store (*stored, std::memory_order_relaxed);
        else
            tree.setProperty (id, static_cast<juce::int64> (noiseSeeds[channel].load (std::memory_order_relaxed)), nullptr);
    }
}
