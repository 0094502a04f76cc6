/*
 * Builds the command table on first use and keeps it, so pointers into it stay valid.
 */
#include "Commands.h"

namespace qshost
{

const CommandTable& hostCommands()
{
    static const CommandTable table {
        infoCommand(), renderCommand(), saveStateCommand(), loadStateCommand(), responseCommand(), screenshotCommand(),
        analyseCommand(), plotCommand(),
    };
    return table;
}

} // namespace qshost
