#pragma once

// quillstone-circuit's command line: the commands, their options, the usage texts, and the usage
// errors that refuse a command line (exit status 2, one line on standard error), as quillstone-host
// reports them. Reading the command line touches nothing else.

#include <stdexcept>
#include <string>
#include <vector>

namespace qscircuit
{
class UsageError final : public std::runtime_error
{
public:
    UsageError (const std::string& message, std::string commandName = {})
        : std::runtime_error (message), command (std::move (commandName))
    {
    }

    std::string command; // the command whose usage the message points to, if any
};

enum class Command
{
    help,
    netlist,
    response
};

struct Request final
{
    Command command = Command::help;
    std::string help;                     // what help prints
    double rate = 48000.0;                // the engine rate, in hertz
    std::vector<std::string> assignments; // --set ID=VALUE, in order
    std::vector<double> frequencies;      // --freq, in order
};

// Reads the whole command line; throws UsageError for one the program cannot act on.
[[nodiscard]] Request parseCommandLine (const std::vector<std::string>& words);

// Writes a usage error to standard error (the full usage when the command line was empty) and
// returns its exit status, 2.
int reportUsageError (const UsageError& error, bool noArguments);
} // namespace qscircuit
