/*
 * Implements the save-state and load-state commands of the host. Each factory at the end returns a
 * Command that ties usage text and accepted option names to one handler. Both handlers take the
 * same path: read the arguments, open the bundle, create one instance, move state out of it or
 * into it, then print a summary of the instance.
 */
#include "AudioFiles.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "PluginModule.h"

#include <iostream>

namespace qshost
{

namespace
{
int runSaveState (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "save-state", "FILE"));

    const auto bundle = bundleArgument (arguments);
    // Output path and settings are handled before the module is opened, so an exception from
    // either ends the command with no plug-in instance created.
    requireWritableLocation (outFile);
    const PluginSettings settings (arguments);

    // Declared before the instance on purpose: locals are destroyed in reverse order, so the
    // plug-in goes before the module it came from.
    const PluginModule module (bundle);
    const auto plugin = module.createInstance();
    settings.applyTo (*plugin);

    const auto state = plugin->saveState();
    writeBinaryFile (outFile, state, "state file");
    std::cout << "Saved " << state.getSize() << " bytes of state to " << outFile.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}

int runLoadState (const Arguments& arguments)
{
    const auto bundle = bundleArgument (arguments);
    const StateFile stateFile (fileArgument (arguments.positional[1]));

    const PluginModule module (bundle);
    const auto plugin = module.createInstance();
    stateFile.loadInto (*plugin);
    std::cout << "Loaded " << stateFile.file.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}
} // namespace

Command saveStateCommand()
{
    return { "save-state", "BUNDLE --out FILE [--state-in FILE] [--preset FILE.vstpreset] [--set ID=VALUE ...]",
             "Write the state of a new instance, after loading FILE, the preset and setting parameters, and print\n"
             "its parameters and the attributes of its root element.",
             { "the plug-in bundle" }, { "out", "state-in", "preset", "set" }, {}, runSaveState };
}

Command loadStateCommand()
{
    return { "load-state", "BUNDLE FILE",
             "Load a state file into a new instance and print the parameters it gives and the\n"
             "attributes of the state's root element; fails if the plug-in did not take the state.",
             { "the plug-in bundle", "the state file" }, {}, {}, runLoadState };
}

} // namespace qshost
