/*
 * Converts "ID=VALUE" texts into the equaliser's settings and describes the accepted values for
 * the usage text. settingsFrom starts from the default settings and applies the assignments in
 * order, passing each value to a reader for an amount, a row of a choice list or a switch. A
 * reader either returns a value the circuit can take or throws a ParameterError naming the
 * parameter. The eqIn switch is held back until all assignments are read, because it overrides the
 * amounts. Choice labels in the help and in the error messages come from the same lists that the
 * readers search.
 */
#include "CircuitParameters.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>

namespace qscircuit
{
namespace
{
// The amounts' range and step, as the plug-in's parameter layout declares them.
constexpr float amountLowest = 0.0f;
// The limits and the step also appear as plain text in the range error and in parameterHelp, which
// must follow any change here.
constexpr float amountHighest = 10.0f;
constexpr float amountStep = 0.01f;

std::string quoted (const std::string& text)
{
    return "'" + text + "'";
}

// Strips spaces and tabs at both ends, so ' lowBoost = 7 ' is read like 'lowBoost=7'. A blank text
// becomes empty.
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

bool sameIgnoringCase (const std::string& a, const char* b)
{
    // The lengths are compared first; otherwise a text that is only the beginning of a label would
    // match it.
    return a.size() == std::strlen (b) && strncasecmp (a.c_str(), b, a.size()) == 0;
}

// #N, the N-th of count steps; nullopt when the text is no #N at all.
std::optional<std::int32_t> stepFrom (const std::string& text, const char* id, std::int32_t count)
{
    // An empty result tells the caller to try labels or words instead. Once the text starts with
    // '#', a bad number throws.
    if (text.empty() || text[0] != '#')
        return std::nullopt;
    const auto digits = text.substr (1);
    // The tests run in this order so that atoi sees nothing but one to nine digits, which fit in
    // 32 bits. '#-1' fails the digit test, and '#4' fails the last one when count is 4.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of ("0123456789") != std::string::npos
        || std::atoi (digits.c_str()) >= count)
        throw ParameterError ("step " + quoted (text) + " is out of range for " + id + " (#0 to #" + std::to_string (count - 1) + ")");
    return std::atoi (digits.c_str());
}

// An amount as the plug-in stores it: the number taken to the parameter's 0..1 scale and back,
// then snapped to the step, all in single precision.
float amountFrom (const std::string& text, const char* id)
{
    // Caught here so that '#3' gets a message about steps rather than one saying it is not a
    // number.
    if (! text.empty() && text[0] == '#')
        throw ParameterError (std::string ("parameter ") + id + " has no steps to choose by index");
    const auto number = numberFrom (text);
    if (! number)
        throw ParameterError ("value " + quoted (text) + " for " + id + " is not a number");
    // The tolerance is 10 * 1e-9, or 1e-8. A value such as 10.000000005 passes and is then brought
    // back to 10 by the clamp on the proportion.
    const double tolerance = (amountHighest - amountLowest) * 1.0e-9;
    if (*number < amountLowest - tolerance || *number > amountHighest + tolerance)
        throw ParameterError ("value " + quoted (text) + " is out of range for " + id + " (0.00 to 10.00)");

    // The trip to the 0..1 scale and back looks redundant, but its single-precision rounding can
    // decide which step is nearest. For 7.126 the proportion is about 0.7126, the step count 712.6
    // plus 0.5 floors to 713, and the result is 7.13.
    float proportion = (static_cast<float> (*number) - amountLowest) / (amountHighest - amountLowest);
    proportion = proportion < 0.0f ? 0.0f : (proportion > 1.0f ? 1.0f : proportion);
    float value = amountLowest + (amountHighest - amountLowest) * proportion;
    value = amountLowest + amountStep * std::floor ((value - amountLowest) / amountStep + 0.5f);
    // Multiplying by the step can round slightly past an end, so the limits are applied once more.
    return value <= amountLowest ? amountLowest : (value >= amountHighest ? amountHighest : value);
}

template <std::size_t N>
std::string labelsOf (const ChoiceList<N>& list)
{
    std::string labels;
    for (const auto& row : list.rows)
        labels += (labels.empty() ? "" : ", ") + std::string (row.label);
    return labels;
}

// '#N' returns N itself, while a label returns the value stored in its row. Both name the same
// choice only as long as each row's value equals its position in the list.
template <std::size_t N>
std::int32_t rowFrom (const std::string& text, const char* id, const ChoiceList<N>& list)
{
    // This tests whether a step was given, not whether it is nonzero, so '#0' selects the first
    // row.
    if (const auto step = stepFrom (text, id, static_cast<std::int32_t> (N)))
        return *step;
    for (const auto& row : list.rows)
        if (sameIgnoringCase (text, row.label))
            return row.value;
    throw ParameterError ("value " + quoted (text) + " is not one of the choices of " + id + " (" + labelsOf (list)
                          + ", or #0 to #" + std::to_string (N - 1) + ")");
}

bool switchFrom (const std::string& text, const char* id)
{
    // '#0' is off and '#1' is on. The bare digits 0 and 1 are matched as words below, with the
    // same meaning.
    if (const auto step = stepFrom (text, id, 2))
        return *step == 1;
    for (const auto* word : { "off", "false", "no", "0" })
        if (sameIgnoringCase (text, word))
            return false;
    for (const auto* word : { "on", "true", "yes", "1" })
        if (sameIgnoringCase (text, word))
            return true;
    throw ParameterError ("value " + quoted (text) + " is not one of the choices of " + id + " (Off, On, or #0 to #1)");
}
} // namespace

PassiveEqSettings settingsFrom (const std::vector<std::string>& assignments)
{
    namespace ids = parameterIds;
    auto settings = safePassiveEqSettings;
    // Kept apart from the settings so that the order does not matter: 'eqIn=off' followed by
    // 'lowBoost=7' still ends with a boost of 0. If eqIn is repeated, the last one wins.
    bool eqIn = true;

    for (const auto& assignment : assignments)
    {
        const auto equals = assignment.find ('=');
        // The test precedes trimming, so ' =5' passes it and is then refused as an unknown
        // parameter with an empty name.
        if (equals == std::string::npos || equals == 0)
            throw ParameterError ("expected id=value, got " + quoted (assignment));
        const auto id = trimmed (assignment.substr (0, equals));
        const auto value = trimmed (assignment.substr (equals + 1));

        if (id == ids::lowFrequency)
            settings.lowFrequency = rowFrom (value, ids::lowFrequency, choiceLists::lowFrequency);
        else if (id == ids::lowBoost)
            settings.lowBoost = amountFrom (value, ids::lowBoost);
        else if (id == ids::lowAtten)
            settings.lowAtten = amountFrom (value, ids::lowAtten);
        else if (id == ids::highBoostFrequency)
            settings.highBoostFrequency = rowFrom (value, ids::highBoostFrequency, choiceLists::highBoostFrequency);
        else if (id == ids::highBoost)
            settings.highBoost = amountFrom (value, ids::highBoost);
        else if (id == ids::highBandwidth)
            settings.highBandwidth = amountFrom (value, ids::highBandwidth);
        else if (id == ids::highAttenFrequency)
            settings.highAttenFrequency = rowFrom (value, ids::highAttenFrequency, choiceLists::highAttenFrequency);
        else if (id == ids::highAtten)
            settings.highAtten = amountFrom (value, ids::highAtten);
        else if (id == ids::eqIn)
            eqIn = switchFrom (value, ids::eqIn);
        else if (id == ids::analogNoise || id == ids::outputGain)
            throw ParameterError ("parameter " + id + " does not shape the circuit");
        else
            throw ParameterError ("unknown parameter " + quoted (id) + " (run 'quillstone-circuit help' for the list)");
    }

    // The frequencies and the bandwidth keep their assigned values; only the boosts and
    // attenuations are cleared.
    if (! eqIn)
    {
        settings.lowBoost = 0.0f;
        settings.lowAtten = 0.0f;
        settings.highBoost = 0.0f;
        settings.highAtten = 0.0f;
    }
    return settings;
}

std::optional<double> numberFrom (const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The end pointer must reach the terminator, which refuses '12x'. Empty text needs its own
    // test, since strtod stops at its terminator too. The finite test refuses 'inf', 'nan' and
    // overflows such as '1e999'.
    if (text.empty() || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::string parameterHelp()
{
    namespace ids = parameterIds;
    using namespace choiceLists;
    const auto line = [] (std::string names, const std::string& values) {
        // Pads the names to 28 columns so the values line up, with at least two spaces after a
        // long one: 10 characters become 28, and 30 become 32.
        names.resize (std::max<std::size_t> (names.size() + 2, 28), ' ');
        return "  " + names + values + "\n";
    };
    return std::string ("parameters (--set ID=VALUE, repeatable, applied in order; the plug-in's identifiers):\n")
         + line (ids::lowFrequency, labelsOf (lowFrequency) + " (Hz)")
         + line (std::string (ids::lowBoost) + ", " + ids::lowAtten, "0 to 10")
         + line (ids::highBoostFrequency, labelsOf (highBoostFrequency) + " (kHz)")
         + line (std::string (ids::highBoost) + ", " + ids::highBandwidth, "0 to 10 (bandwidth 0 is the narrowest)")
         + line (ids::highAttenFrequency, labelsOf (highAttenFrequency) + " (kHz)")
         + line (ids::highAtten, "0 to 10")
         + line (ids::eqIn, "on or off (off: the four amounts at 0, as the plug-in runs them)")
         + "  Amounts snap to their 0.01 step; a choice is its label or #N, its N-th row from 0.\n"
         + "  " + ids::analogNoise + " and " + ids::outputGain + " do not shape the circuit and are refused.\n";
}
} // namespace qscircuit
