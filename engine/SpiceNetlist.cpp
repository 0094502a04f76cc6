/*
 * Writes the equaliser's network as text for a circuit simulator. passiveEqSpiceNetlist gets the
 * elements from describePassiveEqNetwork and appends to one string, in the order SPICE reads it:
 * title, comments, source, elements, end. Small helpers turn values, nodes and element kinds into
 * text, and none of them depends on the locale.
 */
#include "engine/SpiceNetlist.h"

#include "engine/ChoiceLists.h"
#include "engine/PassiveEqCircuit.h"

#include <charconv>
#include <string>
#include <system_error>

namespace
{
// A double with 17 significant digits (enough to read back the same bits), plain SPICE number form:
// digits, a point and an exponent, no scale suffix.
std::string numberText (double value)
{
    char text[40];
    // The longest results, such as -1.2345678901234567e-308, take 24 characters, so the buffer
    // suffices. to_chars writes no terminating null, hence the string is built from two pointers.
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 17);
    return result.ec == std::errc() ? std::string (text, result.ptr) : std::string ("0");
}

// The shortest text that reads back as the same float.
std::string amountText (float value)
{
    char text[32];
    // With no precision given, to_chars picks the shortest form: 0.1f becomes 0.1, not
    // 0.10000000149011612.
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return result.ec == std::errc() ? std::string (text, result.ptr) : std::string ("?");
}

std::string nodeName (std::int32_t node)
{
    // SPICE reserves the name 0 for ground, so this node must not get the n prefix.
    if (node == 0)
        return "0";
    if (node == PassiveEqNetwork::inputNode)
        return "in";
    if (node == PassiveEqNetwork::outputNode)
        return "out";
    return "n" + std::to_string (node);
}

char kindLetter (CircuitElementKind kind)
{
    switch (kind)
    {
        case CircuitElementKind::Resistor:  return 'R';
        case CircuitElementKind::Capacitor: return 'C';
        case CircuitElementKind::Inductor:  return 'L';
    }
    return 'X';
}
} // namespace

std::string passiveEqSpiceNetlist (double sampleRate, const PassiveEqSettings& settings)
{
    // Must stay ahead of the lines below, which use the settings as row indices without checking
    // them.
    const auto network = describePassiveEqNetwork (sampleRate, settings);
    using namespace choiceLists;

    // SPICE takes the first line as the title whatever it holds, so this needs no asterisk and
    // nothing may come before it.
    std::string text = "Quillstone passive equaliser at an engine rate of " + numberText (network.sampleRate) + " Hz\n";
    text += "* low " + std::string (lowFrequency.rows[settings.lowFrequency].label) + " Hz: boost "
          + amountText (settings.lowBoost) + ", attenuation " + amountText (settings.lowAtten) + "\n";
    text += "* high boost " + std::string (highBoostFrequency.rows[settings.highBoostFrequency].label)
          + " kHz: boost " + amountText (settings.highBoost) + ", bandwidth " + amountText (settings.highBandwidth) + "\n";
    text += "* high attenuation " + std::string (highAttenFrequency.rows[settings.highAttenFrequency].label)
          + " kHz: attenuation " + amountText (settings.highAtten) + "\n";
    text += "* the plug-in divides v(out) by " + numberText (passiveEq::outputScale)
          + "; reactive values are pre-warped for the engine rate\n";
    // With an amplitude of 1, v(out) in an AC analysis is the transfer function itself.
    text += "V1 in 0 AC 1\n";

    // One count runs through all kinds, so a capacitor after R1 is C2, and a number gives the
    // element's place in network.elements.
    int number = 1;
    for (const auto& element : network.elements)
    {
        text += kindLetter (element.kind);
        text += std::to_string (number++) + " " + nodeName (element.nodeA) + " " + nodeName (element.nodeB) + " "
              + numberText (element.value) + "\n";
    }
    text += ".end\n";
    return text;
}
