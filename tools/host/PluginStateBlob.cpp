/*
 * Converts between XML and a binary state block, and reads values out of the parsed XML. A block
 * consists of four marker bytes, a 32-bit little-endian text length, the UTF-8 text and one zero
 * byte. Measuring a block is strict about that layout, whereas parsing tolerates a wrong length or
 * a missing terminator. The attribute and parameter readers work on the resulting elements and
 * need no block.
 */
#include "PluginStateBlob.h"

#include "statetext/StateTextLimits.h"

#include <limits>

namespace qshost
{

namespace
{
constexpr std::uint8_t magic[4] = { 0x56, 0x43, 0x32, 0x21 }; // "VC2!"

std::uint32_t readLittleEndian32 (const std::uint8_t* bytes)
{
    // Each byte is widened before shifting, so the result does not depend on the host's byte
    // order: 10 01 00 00 in hexadecimal gives 0x110, or 272.
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
         | ((std::uint32_t) bytes[3] << 24);
}
} // namespace

std::optional<std::size_t> binaryXmlSize (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const std::uint8_t*> (state.getData());
    const auto size = state.getSize();
    // Nine bytes are the 8-byte header plus the terminator.
    if (size < 9 || std::memcmp (bytes, magic, 4) != 0)
        return std::nullopt;

    const auto textLength = (std::size_t) readLittleEndian32 (bytes + 4);
    // Subtracting from the size, already known to be at least 9, avoids the overflow that adding
    // to a huge stated length could cause. A 20-byte block allows at most 11 text bytes.
    if (textLength == 0 || textLength > size - 9)
        return std::nullopt;
    // Bytes beyond this size are allowed, so the result can be smaller than the block.
    return 8 + textLength + 1;
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const std::uint8_t*> (state.getData());
    const auto size = state.getSize();
    if (size <= 8 || std::memcmp (bytes, magic, 4) != 0)
        return nullptr;

    // Like JUCE's reader: the text runs for the stated length, or to the end of the data.
    const auto stated = (std::size_t) readLittleEndian32 (bytes + 4);
    // A stated length of 500 in a 20-byte block is cut to 12. Trailing zeros are then stripped,
    // which also removes a terminator that was counted as text.
    auto textLength = std::min (stated, size - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    while (textLength > 0 && text[textLength - 1] == 0)
        --textLength;

    // The length must fit the int cast below, and the limits are checked on the raw text before
    // the parser sees it.
    if (textLength > (std::size_t) std::numeric_limits<int>::max() || ! xmlLimits::isReadable ({ text, textLength }))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, (int) textLength));
}

juce::MemoryBlock makeStateBlob (const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    // The length counts UTF-8 bytes, not characters, and leaves out the closing zero byte.
    const auto length = (std::uint32_t) text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) length); // JUCE's streams write little-endian
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::optional<std::uint32_t> readUnsignedAttribute (const juce::XmlElement& root, const juce::String& name)
{
    if (! root.hasAttribute (name))
        return std::nullopt;

    const auto text = root.getStringAttribute (name).trim();
    // The largest 32-bit value, 4294967295, has ten digits. Ten digits fit easily in 64 bits, so
    // the comparison below can reject 4294967296 without overflow. Signs are refused, and leading
    // zeros count towards the length.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 10)
        return std::nullopt;

    const auto value = (std::uint64_t) text.getLargeIntValue();
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return (std::uint32_t) value;
}

std::vector<std::pair<juce::String, juce::String>> readAttributes (const juce::XmlElement& element)
{
    std::vector<std::pair<juce::String, juce::String>> attributes;
    attributes.reserve ((std::size_t) element.getNumAttributes());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        attributes.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));
    return attributes;
}

std::map<juce::String, juce::String> readParamValues (const juce::XmlElement& root)
{
    std::map<juce::String, juce::String> values;
    // Looks at direct children alone. For a repeated id, emplace keeps the first value, and a
    // missing attribute reads as an empty string.
    for (const auto* child : root.getChildIterator())
        if (child->hasTagName ("PARAM"))
            values.emplace (child->getStringAttribute ("id"), child->getStringAttribute ("value"));
    return values;
}

} // namespace qshost
