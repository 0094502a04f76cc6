#pragma once

// The command line of quillstone-host: the words after the command's name read into operands and
// options, the readers that check an option's value, the usage texts, and the usage errors that
// refuse a command line (exit status 2). Nothing here touches a file or loads a plug-in: the whole
// line is read and checked before any work starts.

#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qshost
{

/** A command line the host cannot act on: reported with exit status 2. */
class UsageError final : public std::runtime_error
{
public:
    explicit UsageError (const std::string& message, juce::String commandName = {});

    juce::String command; ///< the command whose usage the message points to, if any
};

/** The command line after the command word: the positional arguments and the options. */
struct Arguments final
{
    std::vector<juce::String> positional;
    std::map<juce::String, juce::String> values;
    std::vector<juce::String> assignments; // --set, in order
    std::set<juce::String> flags;

    bool has (const juce::String& name) const;
    bool hasFlag (const juce::String& name) const;

    /** The value of an option, or the fallback when it is not given. */
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const;
};

/** One command of the host: its name, its usage, what it accepts, and what runs it. */
struct Command final
{
    const char* name;
    const char* synopsis;    ///< after the command's name; one line per line of the usage
    const char* description; ///< what the command does, as the usage prints it
    std::vector<const char*> operands; ///< the positional arguments, as "missing ..." names them
    std::set<juce::String> valueOptions; ///< "set" among them for the repeatable --set ID=VALUE
    std::set<juce::String> flagOptions;
    int (*run) (const Arguments&);

    bool takesAssignments() const;
};

/** The commands the host knows, in the order the usage lists them. */
using CommandTable = std::vector<Command>;

//==================================================================================================
// Reading the options. Each check is written once and shared by the commands that take the option;
// a value the command cannot use throws UsageError.

/** The text as a finite number, white space around it allowed; nothing if it is anything else. */
std::optional<double> parseNumber (const juce::String& text);

/** The option's value as a number; nothing when the option is not given. */
std::optional<double> numberOption (const Arguments& arguments, const juce::String& name);

/** The option's value as a whole number; nothing when the option is not given. */
std::optional<int> integerOption (const Arguments& arguments, const juce::String& name);

/** The value of an option the command cannot do without. Missing, it is a usage error that names
    the command and, in what, the value's form ("FILE.wav"). */
juce::String requiredOption (const Arguments& arguments, const juce::String& name, const char* commandName, const char* what);

/** --rate, between the lowest rate and 768000 Hz; why, added to the refusal, says where the
    lowest rate comes from. */
double rateOption (const Arguments& arguments, double fallback, double lowest, const char* why);

/** --block, 512 unless given. */
int blockSizeOption (const Arguments& arguments);

/** --channels, 1 or 2; nothing when it is not given. */
std::optional<int> channelsOption (const Arguments& arguments);

/** The peak amplitude of a generated input signal. */
double amplitudeOption (const Arguments& arguments, double fallback);

/** --double for double precision, single precision without it. */
Precision precisionOption (const Arguments& arguments);

/** A path on the command line, relative to the working directory. */
juce::File fileArgument (const juce::String& path);

/** The plug-in bundle, every command's first operand. */
juce::File bundleArgument (const Arguments& arguments);

//==================================================================================================
/** Splits the words after the command's name into operands and options, refusing what the command
    does not take. Asked for help (--help or -h in place of an option), it returns nothing: then
    nothing else on the line matters. */
std::optional<Arguments> parseArguments (const Command& command, const std::vector<juce::String>& words);

/** One command's usage, as its --help prints it. */
std::string commandUsage (const Command& command);

/** The usage of the host and every command, as 'help' prints it. */
std::string fullUsage (const CommandTable& commands);

/** What the command line asks for: a text for standard output, or a command to run. */
struct Request final
{
    std::string help;
    const Command* command = nullptr;
    Arguments arguments;
};

/** Reads the whole command line; throws UsageError for one the host cannot act on. */
Request parseCommandLine (const CommandTable& commands, const std::vector<juce::String>& words);

/** Writes a usage error to standard error (the full usage when the command line was empty) and
    returns the exit status for it, 2. */
int reportUsageError (const CommandTable& commands, const UsageError& error, bool noArguments);

} // namespace qshost
