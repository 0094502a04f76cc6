#pragma once

// The commands of quillstone-host. Each is defined with its usage beside the code that runs it;
// the table puts them in the order the usage lists them.

#include "CommandLine.h"

namespace qshost
{

/** Every command the host knows, in the order the usage lists them. */
const CommandTable& hostCommands();

Command infoCommand();       ///< the module's identity, buses and parameters (InfoCommand.cpp)
Command renderCommand();     ///< audio through the plug-in (RenderCommand.cpp)
Command saveStateCommand();  ///< a new instance's state, written to a file (StateCommands.cpp)
Command loadStateCommand();  ///< a state file, loaded and checked (StateCommands.cpp)
Command responseCommand();   ///< the measured frequency response (ResponseCommand.cpp)
Command screenshotCommand(); ///< the editor as a PNG (ScreenshotCommand.cpp)
Command analyseCommand();    ///< a recording's level, harmonics and spectrum (AnalyseCommand.cpp)
Command plotCommand();       ///< curves from a CSV file as a PNG (PlotCommand.cpp)

} // namespace qshost
