/*
 * Turns the words of a command line into a Request, or refuses them with a UsageError. The first
 * word selects a command or help; for a command, the remaining words go through one loop that
 * fills in the rate, the assignments and the frequencies. Checks that need the final rate wait
 * until that loop has ended. Only the shape of an assignment is checked here, since parameter
 * names and values are judged later by settingsFrom. Errors in a command's options are rethrown
 * with the command's name, which reportUsageError uses to point to the right help.
 */
#include "CircuitCommandLine.h"

#include "CircuitParameters.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace qscircuit
{
namespace
{
// Both bounds are accepted themselves. The message for a rate out of range repeats these two
// numbers as text, so change them together.
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 768000.0;

constexpr const char* netlistUsage =
    "usage: quillstone-circuit netlist [--rate HZ] [--set ID=VALUE ...]\n\n"
    "  Prints the equaliser's network for these settings as a SPICE netlist: the elements and values\n"
    "  the plug-in compiles at the engine rate HZ (48000 by default), its capacitors and inductor\n"
    "  pre-warped for that rate, driven by 'V1 in 0 AC 1' and read at node 'out'. The plug-in divides\n"
    "  v(out) by the output scale that the netlist's comments give. The engine rate is the oversampled\n"
    "  one: 4x the host's rate below 88.2 kHz, 2x below 176.4 kHz, otherwise the host's rate.\n";

constexpr const char* responseUsage =
    "usage: quillstone-circuit response [--rate HZ] [--set ID=VALUE ...] --freq HZ...\n\n"
    "  Prints the magnitude of the compiled discrete circuit, after the output scale, at each\n"
    "  frequency given (below half the engine rate), one line each: 'HZ DB'. --freq takes one or\n"
    "  more frequencies and may be repeated.\n";

constexpr const char* exitStatusText =
    "exit status: 0 on success, 1 on an error (a parameter or value the circuit cannot take),\n"
    "2 on a usage error (either one line on stderr).\n";

std::string fullUsage()
{
    return std::string ("usage: quillstone-circuit COMMAND [OPTIONS]\n"
                        "       quillstone-circuit COMMAND --help | -h   (that command's usage)\n"
                        "       quillstone-circuit help [COMMAND]\n\n")
         + netlistUsage + "\n" + responseUsage + "\n" + parameterHelp() + "\n" + exitStatusText;
}

std::string commandUsage (Command command)
{
    return std::string (command == Command::netlist ? netlistUsage : responseUsage) + "\n" + parameterHelp() + "\n"
         + exitStatusText;
}

std::optional<Command> commandNamed (const std::string& name)
{
    if (name == "netlist")
        return Command::netlist;
    if (name == "response")
        return Command::response;
    return std::nullopt;
}

bool isOption (const std::string& word)
{
    // A single dash does not make an option, except in -h. A negative number such as -5 therefore
    // counts as a value, and is refused later by a range check with a clearer message.
    return word.rfind ("--", 0) == 0 || word == "-h";
}

// The words after the command; returns false when they ask for the command's usage.
bool parseOptions (Request& request, const std::vector<std::string>& words)
{
    // Help is looked for in all the words before any is parsed, so it wins even over an earlier
    // mistake: 'netlist --bogus --help' prints the usage.
    for (const auto& word : words)
        if (word == "--help" || word == "-h")
            return false;

    bool rateGiven = false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        auto name = words[i];
        std::optional<std::string> value;
        // Only the first '=' splits, and only in a word starting with two dashes.
        // '--set=lowBoost=7' becomes the name --set and the value lowBoost=7.
        if (const auto equals = name.find ('='); name.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            value = name.substr (equals + 1);
            name = name.substr (0, equals);
        }
        if (! isOption (name))
            throw UsageError ("unexpected argument '" + name + "'");

        // For netlist, --freq falls through to the unknown option error below.
        const bool takesFrequencies = name == "--freq" && request.command == Command::response;
        if (name != "--rate" && name != "--set" && ! takesFrequencies)
            throw UsageError ("unknown option " + name);

        if (takesFrequencies)
        {
            std::vector<std::string> texts;
            if (value)
                texts.push_back (*value);
            // Takes words up to the next option and moves i along with them. A value joined by '='
            // stands alone: in '--freq=100 200' the 200 is left for the outer loop, which refuses
            // it as an unexpected argument.
            while (! value && i + 1 < words.size() && ! isOption (words[i + 1]))
                texts.push_back (words[++i]);
            if (texts.empty())
                throw UsageError ("option --freq needs at least one frequency");
            for (const auto& text : texts)
            {
                const auto hz = numberFrom (text);
                if (! hz)
                    throw UsageError ("option --freq needs numbers, got '" + text + "'");
                request.frequencies.push_back (*hz);
            }
            continue;
        }

        if (! value)
        {
            if (i + 1 >= words.size())
                throw UsageError ("option " + name + " needs a value");
            // The next word is taken whatever it looks like, so '--rate --set' is refused because
            // '--set' is not a number.
            value = words[++i];
        }

        if (name == "--set")
        {
            if (value->find ('=') == std::string::npos || value->find ('=') == 0)
                throw UsageError ("--set needs ID=VALUE, got '" + *value + "'");
            request.assignments.push_back (*value);
            continue;
        }

        // A second --rate is an error, whereas --set and --freq add to their lists when repeated.
        if (rateGiven)
            throw UsageError ("option --rate is given more than once");
        rateGiven = true;
        const auto rate = numberFrom (*value);
        if (! rate)
            throw UsageError ("option --rate needs a number, got '" + *value + "'");
        if (! (*rate >= lowestRate && *rate <= highestRate))
            throw UsageError ("--rate must be between 8000 and 768000");
        request.rate = *rate;
    }

    // Done after the loop because --rate may follow --freq. '--freq 30000 --rate 96000' passes, as
    // the limit is then 48000 Hz; at the default rate it would be 24000 Hz and the frequency would
    // be refused.
    if (request.command == Command::response)
    {
        if (request.frequencies.empty())
            throw UsageError ("response needs --freq HZ...");
        for (const double hz : request.frequencies)
            if (! (hz > 0.0 && hz < 0.5 * request.rate))
                throw UsageError ("--freq must be above 0 and below half the engine rate (" + std::to_string (0.5 * request.rate)
                                  + " Hz)");
    }
    return true;
}
} // namespace

Request parseCommandLine (const std::vector<std::string>& words)
{
    if (words.empty())
        throw UsageError ("no command");

    const auto& first = words.front();
    Request request;
    if (first == "help" || first == "--help" || first == "-h")
    {
        if (words.size() == 1)
        {
            request.help = fullUsage();
            return request;
        }
        const auto command = commandNamed (words[1]);
        if (! command)
            throw UsageError ("unknown command '" + words[1] + "'");
        if (words.size() > 2)
            throw UsageError ("unexpected argument '" + words[2] + "'");
        request.help = commandUsage (*command);
        return request;
    }

    const auto command = commandNamed (first);
    if (! command)
        throw UsageError ("unknown command '" + first + "'");
    request.command = *command;
    try
    {
        if (! parseOptions (request, { words.begin() + 1, words.end() }))
        {
            // The command was already stored in the request, so it must be set back to help, or
            // the caller would run it instead of printing the usage.
            request.command = Command::help;
            request.help = commandUsage (*command);
        }
    }
    catch (const UsageError& error)
    {
        // parseOptions throws without a command name. Errors thrown outside this try keep the name
        // empty and lead to the general help.
        throw UsageError (error.what(), first);
    }
    return request;
}

int reportUsageError (const UsageError& error, bool noArguments)
{
    // With no words at all, the full usage replaces the error's own message.
    if (noArguments)
        std::cerr << fullUsage();
    else if (! error.command.empty())
        std::cerr << "quillstone-circuit: " << error.what() << " (run 'quillstone-circuit " << error.command
                  << " --help' for its usage)\n";
    else
        std::cerr << "quillstone-circuit: " << error.what() << " (run 'quillstone-circuit help' for the usage)\n";
    return 2;
}
} // namespace qscircuit
