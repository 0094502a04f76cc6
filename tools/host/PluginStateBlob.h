#pragma once

// Reading the state that a JUCE-built plug-in writes: JUCE's binary XML wrapper,
//
//   bytes 0-3   magic "VC2!" (56 43 32 21)
//   bytes 4-7   unsigned 32-bit little-endian length L of the XML text
//   bytes 8...  L bytes of UTF-8 XML text, then one zero byte
//
// possibly followed by data that JUCE's VST3 wrapper appends after it (its private trailer).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qshost
{

/** The bytes of the binary XML part at the start of a state (header, text and zero byte), or
    nothing when the state does not start with a complete binary XML wrapper. */
std::optional<std::size_t> binaryXmlSize (const juce::MemoryBlock& state);

/** Parses the XML of a state that starts with JUCE's binary XML wrapper; null when the state has
    no such wrapper, or its text is not XML or is beyond what JUCE's reader can be given safely
    (nesting, names or references past the limits that keep it shallow and linear). */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::MemoryBlock& state);

/** Builds a state in the wrapper format from an XML element (the text on one line). */
juce::MemoryBlock makeStateBlob (const juce::XmlElement& xml);

/** An attribute of the state's root element read as an unsigned 32-bit number; nothing when the
    attribute is missing or not a whole number in range. */
std::optional<std::uint32_t> readUnsignedAttribute (const juce::XmlElement& root, const juce::String& name);

/** The attributes of an element as name and text, in the order the document gives them. */
std::vector<std::pair<juce::String, juce::String>> readAttributes (const juce::XmlElement& element);

/** The value attribute of each PARAM child of the root by its id, as text, read in one pass over
    the children; where an id repeats, its first child's. */
std::map<juce::String, juce::String> readParamValues (const juce::XmlElement& root);

} // namespace qshost
