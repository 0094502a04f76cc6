#pragma once

// The checks a restored state must pass before it replaces the live parameter tree.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>

namespace statePersistence
{
// The format version of a tree: 0 when it has none; a plain decimal integer up to 2147483647
// (integer or text, white space around it allowed); empty when anything else is stored.
std::optional<int> readStateVersion (const juce::ValueTree& tree);

// True when every parameter has exactly one PARAM child with a complete, finite number inside
// the parameter's range.
bool validateParameterTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// Writes into each parameter's value text the value the parameter will hold, where the framework
// would otherwise hold something else: a number between two of the parameter's steps becomes the
// step it is taken to, and a text the framework reads differently from the checked number (a
// hexadecimal one, say) becomes that number. Other texts stay as they are. Without this the tree
// and the parameter disagree, and what the next save writes depends on the value before the
// restore. Call on a tree that passed validateParameterTree.
void settleParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

// False for a blob whose XML text the framework's reader cannot be trusted with: see
// xmlLimits::isReadable. Saved states never hold such a text, so these blobs are refused.
bool isSafeForXmlReader (const void* data, int sizeInBytes);

// False when a tree in the state repeats a property name: it would read its first value and save
// its last, so such a state cannot round-trip and is refused. Linear in the tree's size.
bool hasUniquePropertyNames (const juce::ValueTree& root);

// A stored seed, when it converts to an integer from 1 to 4294967295.
std::optional<std::uint32_t> validSeedOf (const juce::var& property);
} // namespace statePersistence
