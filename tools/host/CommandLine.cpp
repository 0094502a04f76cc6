/*
 * Turns the words of a command line into a Request, which holds either a help text to print or a
 * command with its arguments. parseCommandLine finds the command in the table and passes the
 * remaining words to parseArguments, which sorts them by the option sets of that command and keeps
 * the values as text. The option readers work on the finished Arguments and convert those texts to
 * numbers, checking their ranges. A refusal is thrown as UsageError, which reportUsageError turns
 * into a message and exit status 2.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace qshost
{

UsageError::UsageError (const std::string& message, juce::String commandName)
    : std::runtime_error (message), command (std::move (commandName))
{
}

bool Arguments::has (const juce::String& name) const
{
    return values.count (name) != 0;
}

bool Arguments::hasFlag (const juce::String& name) const
{
    return flags.count (name) != 0;
}

juce::String Arguments::get (const juce::String& name, const juce::String& fallback) const
{
    const auto found = values.find (name);
    return found != values.end() ? found->second : fallback;
}

// Derived from the accepted options, so a command's usage explains assignments exactly when its
// parsing accepts --set.
bool Command::takesAssignments() const
{
    return valueOptions.count ("set") != 0;
}

//==================================================================================================
std::optional<double> parseNumber (const juce::String& text)
{
    // The trimmed copy must stay alive until the check below, because end points into its text.
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    // strtod stops at the first character it cannot use, so "12dB" leaves end on the d and is
    // refused. Empty text would otherwise pass as 0, since end then sits on the terminator. The
    // finite test is needed because strtod accepts "inf" and "nan", and turns "1e999" into
    // infinity.
    if (trimmed.isEmpty() || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<double> numberOption (const Arguments& arguments, const juce::String& name)
{
    if (! arguments.has (name))
        return std::nullopt;
    const auto value = parseNumber (arguments.get (name));
    // Malformed text throws instead of returning nothing, so a caller's value_or fallback covers
    // only an absent option and cannot hide a typing error.
    if (! value)
        throw UsageError ("option --" + name.toStdString() + " needs a number, got '" + arguments.get (name).toStdString() + "'");
    return value;
}

std::optional<int> integerOption (const Arguments& arguments, const juce::String& name)
{
    const auto value = numberOption (arguments, name);
    if (! value)
        return std::nullopt;
    // The test is on the value, not the spelling: "512.0" and "5.12e2" both give 512, while "0.5"
    // is refused. The limit of 1.0e9 keeps the cast below within the range of a 32-bit int.
    if (*value != std::floor (*value) || std::abs (*value) > 1.0e9)
        throw UsageError ("option --" + name.toStdString() + " needs a whole number, got '" + arguments.get (name).toStdString() + "'");
    return (int) *value;
}

juce::String requiredOption (const Arguments& arguments, const juce::String& name, const char* commandName, const char* what)
{
    // Only presence is tested: an option written as --name= counts as given, and its empty text is
    // returned.
    if (! arguments.has (name))
        throw UsageError (std::string (commandName) + " needs --" + name.toStdString() + " " + what);
    return arguments.get (name);
}

double rateOption (const Arguments& arguments, double fallback, double lowest, const char* why)
{
    const auto rate = numberOption (arguments, "rate").value_or (fallback);
    // The fallback passes through the same check, so it must not lie below the lowest rate.
    // Negating the accepted range also refuses a NaN, which would slip through separate "too low"
    // and "too high" comparisons.
    if (! (rate >= lowest && rate <= 768000.0))
        throw UsageError ("--rate must be between " + juce::String (lowest, 0).toStdString() + " and 768000" + why);
    return rate;
}

int blockSizeOption (const Arguments& arguments)
{
    const auto blockSize = integerOption (arguments, "block").value_or (512);
    // The shift binds tighter than the comparison, so the upper limit is 1048576, itself allowed.
    if (blockSize < 1 || blockSize > 1 << 20)
        throw UsageError ("--block must be between 1 and 1048576");
    return blockSize;
}

std::optional<int> channelsOption (const Arguments& arguments)
{
    const auto channels = integerOption (arguments, "channels");
    if (channels && *channels != 1 && *channels != 2)
        throw UsageError ("--channels must be 1 or 2");
    return channels;
}

double amplitudeOption (const Arguments& arguments, double fallback)
{
    const auto amplitude = numberOption (arguments, "amplitude").value_or (fallback);
    // Zero is refused but 1.0 is accepted; a caller's fallback has to meet the same range.
    if (! (amplitude > 0.0 && amplitude <= 1.0))
        throw UsageError ("--amplitude must be above 0 and at most 1");
    return amplitude;
}

Precision precisionOption (const Arguments& arguments)
{
    return arguments.hasFlag ("double") ? Precision::doubled : Precision::single;
}

juce::File fileArgument (const juce::String& path)
{
    // getChildFile takes an absolute path as it stands, so only relative paths are resolved
    // against the working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File bundleArgument (const Arguments& arguments)
{
    // Needs at least one positional argument, as front() on an empty vector is undefined.
    // parseArguments ensures this for a command that lists an operand.
    return fileArgument (arguments.positional.front());
}

//==================================================================================================
std::optional<Arguments> parseArguments (const Command& command, const std::vector<juce::String>& words)
{
    Arguments arguments;
    std::optional<std::string> refusal; // the first thing wrong, reported unless help was asked for
    // Only the first refusal is kept, and the scan goes on after it, so that a later --help still
    // wins: "--bogus --help" yields the usage, not an error.
    const auto refuse = [&refusal] (std::string message) {
        if (! refusal)
            refusal = std::move (message);
    };

    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (word == "--help" || word == "-h")
            return std::nullopt;
        // A lone "-" counts as an operand. Any other word with a leading dash is read as an
        // option, so a negative number such as -3 can only be given as an option's value.
        if (! word.startsWith ("-") || word == "-")
        {
            arguments.positional.push_back (word);
            continue;
        }
        if (! word.startsWith ("--"))
        {
            refuse ("unknown option " + word.toStdString());
            continue;
        }

        auto name = word.substring (2);
        juce::String value;
        const bool hasInlineValue = name.containsChar ('=');
        if (hasInlineValue)
        {
            // The split is at the first equals sign, so "set=highBoost=10" becomes the name "set"
            // and the value "highBoost=10". The value must be taken before name is cut short.
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }
        const auto option = "--" + name.toStdString();

        if (command.flagOptions.count (name) != 0)
        {
            if (hasInlineValue)
                refuse ("option " + option + " takes no value");
            arguments.flags.insert (name);
            continue;
        }
        if (command.valueOptions.count (name) == 0)
        {
            refuse ("unknown option " + option);
            continue;
        }
        if (! hasInlineValue)
        {
            if (i + 1 >= words.size())
            {
                refuse ("option " + option + " needs a value");
                continue;
            }
            // The next word is taken whatever it looks like, which lets "-3.5" be a value; a
            // --help in this place is a value too. Advancing i keeps the loop from reading the
            // word again as an operand.
            value = words[++i];
        }

        if (name == "set")
        {
            // The index is -1 without an equals sign and 0 when the ID is empty, as in "=10"; both
            // are refused. An empty VALUE is let through here.
            if (value.indexOfChar ('=') <= 0)
                refuse ("--set needs ID=VALUE, got '" + value.toStdString() + "'");
            // Assignments may repeat and keep their order, whereas emplace below fails on a second
            // use of any other value option.
            arguments.assignments.push_back (value);
        }
        else if (! arguments.values.emplace (name, value).second)
            refuse ("option " + option + " is given more than once");
    }

    // Refusals wait until the whole line has been scanned without a request for help, and come
    // before the operand counts.
    if (refusal)
        throw UsageError (*refusal);
    // The operand count is also the index of the first surplus word: with one operand and the
    // words "a b", index 1 names "b".
    if (arguments.positional.size() > command.operands.size())
        throw UsageError ("unexpected argument '" + arguments.positional[command.operands.size()].toStdString() + "'");
    // Here the number of words given indexes the first operand still lacking: one word for two
    // operands names operands[1].
    if (arguments.positional.size() < command.operands.size())
        throw UsageError (std::string ("missing ") + command.operands[arguments.positional.size()]);
    return arguments;
}

//==================================================================================================
namespace
{
constexpr const char* assignmentText = R"(presets (--preset FILE): a VST3 preset file (.vstpreset) for this plug-in, applied after
  --state-in; a damaged preset or one for another plug-in is an error
parameters (--set ID=VALUE, repeatable, applied after --state-in and --preset):
  ID     the parameter's identifier (e.g. highBoost), its display name, or its index in 'info'
  VALUE  in the parameter's own terms: a number in its range for a continuous parameter
         (highBoost=10, outputGain=-3.5); a choice's text for a choice (lowFrequency=60,
         highBoostFrequency=8, both as labelled); on/off for a switch (eqIn=off); or #N for
         the N-th step of a stepped parameter, counting from 0 (highBoostFrequency=#3)
)";

constexpr const char* exitStatusText =
    "exit status: 0 on success, 1 on an error, 2 on a usage error (either one line on stderr).\n";

/** Each line of the text after a prefix: the first's, then the others'. */
std::string indented (const juce::String& text, const std::string& first, const std::string& rest)
{
    std::string result;
    // The prefix changes after the first line, so a synopsis of several lines shows the command's
    // name once and pads the lines that follow.
    auto prefix = first;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        result += prefix + line.toStdString() + "\n";
        prefix = rest;
    }
    return result;
}

// The result points into the table, and a Request carries it onwards, so the table must outlive
// the Request and stay unchanged meanwhile. Names are matched with case.
const Command* findCommand (const CommandTable& commands, const juce::String& name)
{
    for (const auto& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}
} // namespace

std::string commandUsage (const Command& command)
{
    // indented ends each line with a newline, so the extra one leaves a blank line between the
    // sections.
    auto text = indented (command.synopsis, "usage: quillstone-host " + std::string (command.name) + " ", "         ") + "\n"
              + indented (command.description, "  ", "  ") + "\n";
    if (command.takesAssignments())
        text += std::string (assignmentText) + "\n";
    return text + exitStatusText;
}

std::string fullUsage (const CommandTable& commands)
{
    std::string text = "usage: quillstone-host COMMAND BUNDLE|FILE [OPTIONS]\n"
                       "       quillstone-host COMMAND --help | -h   (that command's usage)\n"
                       "       quillstone-host help [COMMAND]\n\n"
                       "commands:\n";
    for (const auto& command : commands)
        text += indented (command.synopsis, "  " + std::string (command.name) + " ", "         ")
              + indented (command.description, "      ", "      ") + "\n";
    // The parameter help is printed once after all commands, not repeated under each one that
    // takes assignments.
    return text + assignmentText + "\n" + exitStatusText;
}

Request parseCommandLine (const CommandTable& commands, const std::vector<juce::String>& words)
{
    if (words.empty())
        throw UsageError ("no command");

    const auto& first = words.front();
    // These words are tested before the table is searched, so a command named "help" could not be
    // reached. The three spellings act alike: "-h NAME" works as "help NAME".
    if (first == "help" || first == "--help" || first == "-h")
    {
        // A null command marks a request that only has text to print; the caller must test it
        // before running anything.
        if (words.size() == 1)
            return { fullUsage (commands), nullptr, {} };
        const auto* command = findCommand (commands, words[1]);
        if (command == nullptr)
            throw UsageError ("unknown command '" + words[1].toStdString() + "'");
        if (words.size() > 2)
            throw UsageError ("unexpected argument '" + words[2].toStdString() + "'");
        return { commandUsage (*command), nullptr, {} };
    }

    const auto* command = findCommand (commands, first);
    if (command == nullptr)
        throw UsageError ("unknown command '" + first.toStdString() + "'");
    try
    {
        // The list is known not to be empty at this point, so skipping the first word is valid
        // even when nothing follows it.
        auto arguments = parseArguments (*command, { words.begin() + 1, words.end() });
        if (! arguments)
            return { commandUsage (*command), nullptr, {} };
        return { {}, command, std::move (*arguments) };
    }
    catch (const UsageError& error)
    {
        // parseArguments throws without a command name. Rethrowing with it lets the message point
        // to this command's own --help instead of the general help.
        throw UsageError (error.what(), command->name);
    }
}

int reportUsageError (const CommandTable& commands, const UsageError& error, bool noArguments)
{
    // For an empty command line the usage replaces the message, so the error's own text is not
    // printed.
    if (noArguments)
        std::cerr << fullUsage (commands);
    else if (error.command.isNotEmpty())
        std::cerr << "quillstone-host: " << error.what() << " (run 'quillstone-host " << error.command << " --help' for its usage)\n";
    else
        std::cerr << "quillstone-host: " << error.what() << " (run 'quillstone-host help' for the usage)\n";
    return 2;
}

} // namespace qshost
