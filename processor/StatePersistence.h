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

// True when the text (up to its first zero byte) is well-formed UTF-8. The framework's own check
// lets ill-formed continuation bytes through.
bool isStrictUtf8 (const unsigned char* text, std::size_t length);

// False for a blob whose XML text the framework's reader cannot be trusted with: text that is not
// valid UTF-8 (the reader steps past its end) or a processing instruction after the declaration
// (the reader can loop for ever). Saved states never hold either, so these blobs are refused.
bool isSafeForXmlReader (const void* data, int sizeInBytes);

// False when an element of the tree repeats an attribute name: the tree would read its first
// value and save its last, so such a state cannot round-trip and is refused.
bool hasUniqueAttributeNames (const juce::XmlElement& element);

// A stored seed, when it converts to an integer from 1 to 4294967295.
std::optional<std::uint32_t> validSeedOf (const juce::var& property);
} // namespace statePersistence
