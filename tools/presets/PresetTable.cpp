/*
 * Reads the preset table, a text with one preset per line, into checked Preset objects. The file
 * is loaded whole, split into lines, and each line that is neither blank nor a comment is split at
 * its bars and then into ID=VALUE words. Any error throws with the source name and line number, so
 * a caller gets a complete table or none. Values are checked here for form only, not against a
 * parameter's numeric range.
 */
#include "PresetTable.h"

#include "engine/ChoiceLists.h"
#include "processor/ParameterIds.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

namespace presets
{
namespace
{
// Carriage returns count as blank because the file is read in binary mode, so lines with Windows
// endings still carry one. Text of blanks alone gives an empty string.
std::string trimmed (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t\r");
    return s.substr (first, last - first + 1);
}

// Matches the label exactly, including case, and stores the row's value, not its position in the
// list. Without a match, the output is left untouched.
template <std::size_t N>
bool choiceIndex (const ChoiceList<N>& list, const std::string& label, float& index)
{
    for (const auto& row : list.rows)
        if (label == row.label)
        {
            index = (float) row.value;
            return true;
        }
    return false;
}

/** Reads one ID=VALUE into a value; false when the value does not fit the parameter. */
bool readValue (const std::string& id, const std::string& text, PresetValue& value)
{
    value.id = id;
    value.text = text;
    if (id == parameterIds::lowFrequency || id == parameterIds::highBoostFrequency || id == parameterIds::highAttenFrequency)
    {
        value.isChoice = true;
        if (id == parameterIds::lowFrequency)
            return choiceIndex (choiceLists::lowFrequency, text, value.raw);
        if (id == parameterIds::highBoostFrequency)
            return choiceIndex (choiceLists::highBoostFrequency, text, value.raw);
        return choiceIndex (choiceLists::highAttenFrequency, text, value.raw);
    }
    if (id == parameterIds::eqIn || id == parameterIds::analogNoise)
    {
        value.isSwitch = true;
        value.raw = text == "on" ? 1.0f : 0.0f;
        // Anything but "on" or "off" is refused; the 0 stored above for such text is not used,
        // since the caller throws.
        return text == "on" || text == "off";
    }
    // Needed because strtod consumes nothing from empty text and the end check below would then
    // pass, reading "ID=" as 0.
    if (text.empty())
        return false;
    // strtod sets errno on a range error but does not clear it, so an older error would otherwise
    // be taken for this one.
    errno = 0;
    char* end = nullptr;
    const auto number = std::strtod (text.c_str(), &end);
    value.raw = (float) number;
    // The end pointer must reach the end of the text, so "3.5dB" is refused, and the finite test
    // refuses "inf" and "nan", which strtod accepts.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite (number);
}

Preset readLine (const std::string& line, const std::string& where)
{
    const auto fail = [&] (const std::string& why) { throw std::runtime_error (where + ": " + why); };

    const auto bar1 = line.find ('|');
    // Ends up as npos when either bar is absent, so the one check below covers both cases.
    const auto bar2 = bar1 == std::string::npos ? bar1 : line.find ('|', bar1 + 1);
    if (bar2 == std::string::npos)
        fail ("expected GROUP | NAME | ID=VALUE ...");
    Preset preset;
    preset.group = trimmed (line.substr (0, bar1));
    preset.name = trimmed (line.substr (bar1 + 1, bar2 - bar1 - 1));
    if (preset.group.empty() || preset.name.empty())
        fail ("a preset needs a group and a name");

    // Both vectors run parallel to parameterIds::all. The finished values therefore follow that
    // order, whatever order the line uses.
    std::vector<PresetValue> found (std::size (parameterIds::all));
    std::vector<bool> seen (found.size(), false);
    std::istringstream words (line.substr (bar2 + 1));
    for (std::string word; words >> word;)
    {
        const auto equals = word.find ('=');
        if (equals == std::string::npos)
            fail ("'" + word + "' is not ID=VALUE");
        const auto id = word.substr (0, equals);
        std::size_t index = 0;
        while (index < found.size() && id != parameterIds::all[index])
            ++index;
        // The search stops at the size when no ID matches, so this test must come before the index
        // is used.
        if (index == found.size())
            fail ("unknown parameter '" + id + "'");
        if (seen[index])
            fail ("'" + id + "' is set twice");
        seen[index] = true;
        if (! readValue (id, word.substr (equals + 1), found[index]))
            fail ("'" + word.substr (equals + 1) + "' is no value for " + id);
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (! seen[i])
            fail ("'" + std::string (parameterIds::all[i]) + "' is missing: a preset sets every parameter");
    preset.values = std::move (found);
    return preset;
}
} // namespace

std::string slugOf (const std::string& text)
{
    std::string slug;
    for (const auto c : text)
    {
        // The cast matters: passing a negative char to isalnum or tolower is undefined. Each run
        // of other characters becomes one hyphen, and none is put at the start, so "Kick - deep"
        // gives "kick-deep".
        if (std::isalnum ((unsigned char) c))
            slug += (char) std::tolower ((unsigned char) c);
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (! slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

std::string Preset::slug() const { return slugOf (group + " " + name); }

// Searches by ID and throws for an unknown one. The reference points into this preset and lasts
// only as long as its values do.
const PresetValue& Preset::value (const std::string& id) const
{
    for (const auto& v : values)
        if (v.id == id)
            return v;
    throw std::out_of_range ("no parameter " + id);
}

std::vector<Preset> parsePresetTable (const std::string& text, const std::string& sourceName)
{
    std::vector<Preset> table;
    std::set<std::string> names, slugs;
    std::istringstream lines (text);
    int number = 0;
    for (std::string line; std::getline (lines, line);)
    {
        // Counts skipped lines too, so the number in an error message matches the line in the
        // file.
        ++number;
        const auto content = trimmed (line);
        if (content.empty() || content[0] == '#')
            continue;
        const auto where = sourceName + ":" + std::to_string (number);
        auto preset = readLine (content, where);
        // Slugs must be unique as well as names because the LV2 preset URIs are made from them: in
        // one group, "Kick 1" and "Kick-1" differ as names but both end in "kick-1".
        if (! names.insert (preset.displayName()).second || ! slugs.insert (preset.slug()).second)
            throw std::runtime_error (where + ": a second preset named '" + preset.displayName() + "'");
        table.push_back (std::move (preset));
    }
    if (table.empty())
        throw std::runtime_error (sourceName + ": no presets");
    return table;
}

std::vector<Preset> readPresetTable (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        throw std::runtime_error ("cannot read " + path);
    const std::string text { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    return parsePresetTable (text, path);
}
} // namespace presets
