#pragma once

// Saved states written by hand: the binary wrapper around an XML text, and a state as this version
// saves it with every part open to change.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stateText
{
using Bytes = std::vector<unsigned char>;

inline Bytes wrap (const std::string& xml, std::int64_t lengthField = -1)
{
    Bytes blob { 0x56, 0x43, 0x32, 0x21 };
    const auto length = static_cast<std::uint32_t> (lengthField < 0 ? (std::int64_t) xml.size() : lengthField);
    for (int i = 0; i < 4; ++i)
        blob.push_back (static_cast<unsigned char> ((length >> (8 * i)) & 0xFF));
    blob.insert (blob.end(), xml.begin(), xml.end());
    blob.push_back (0);
    return blob;
}

// A state as saved by this version, with every attribute open to change: the root's attributes,
// and per parameter its value text (an absent key keeps the default, "-" drops the child).
struct StateText
{
    std::string tag = "KalytParameters";
    std::map<std::string, std::string> rootAttributes { { "stateVersion", "1" }, { "leftNoiseSeed", "11" },
                                                        { "rightNoiseSeed", "22" } };
    std::map<std::string, std::string> values;
    std::string extraChildren;
    std::string beforeRoot; // between the declaration and the root

    std::string xml() const
    {
        const std::vector<std::pair<std::string, std::string>> defaults {
            { "lowFrequency", "2" },  { "lowBoost", "0" },      { "lowAtten", "0" },
            { "highBoostFrequency", "3" }, { "highBoost", "0" }, { "highBandwidth", "5" },
            { "highAttenFrequency", "1" }, { "highAtten", "0" }, { "eqIn", "1" },
            { "analogNoise", "0" },   { "outputGain", "0" },
        };
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + beforeRoot + "<" + tag;
        for (const auto& [key, value] : rootAttributes)
            text += " " + key + "=\"" + value + "\"";
        text += ">";
        for (const auto& [id, fallback] : defaults)
        {
            const auto it = values.find (id);
            const auto value = it == values.end() ? fallback : it->second;
            if (value != "-")
                text += "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
        }
        return text + extraChildren + "</" + tag + ">";
    }
};


// `levels` elements, each inside the one before.
inline std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<N>";
    for (int i = 0; i < levels; ++i)
        text += "</N>";
    return text;
}

// `count` attributes named a0, a1, ... (or all `sameName`), each with a short value.
inline std::string attributes (int count, const std::string& sameName = {})
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + (sameName.empty() ? "a" + std::to_string (i) : sameName) + "=\"" + std::to_string (i % 10) + "\"";
    return text;
}

// `count` repetitions of `part`.
inline std::string repeated (const std::string& part, std::size_t count)
{
    std::string text;
    text.reserve (part.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}
} // namespace stateText
