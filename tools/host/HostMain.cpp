// quillstone-host: loads a VST3 bundle by path and examines it, renders audio through it, saves and
// loads its state, and measures its frequency response. Run 'quillstone-host help' for the usage.
//
// Every command reads its whole command line first and refuses anything it cannot use (exit
// status 2) before it touches a file or loads the plug-in; errors met while working exit with 1.

#include "CommandLine.h"
#include "Commands.h"
#include "ProgramEnvironment.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>
#include <vector>

int main (int argc, char** argv)
{
    qshost::writeStandardStreamsAsBytes();
    const auto words = qshost::commandLineWords (argc, argv);

    // The command line is read before anything starts: help and usage errors need no display and
    // no JUCE.
    const auto& commands = qshost::hostCommands();
    qshost::Request request;
    try
    {
        request = qshost::parseCommandLine (commands, words);
    }
    catch (const qshost::UsageError& error)
    {
        return qshost::reportUsageError (commands, error, words.empty());
    }
    if (request.command == nullptr)
    {
        std::cout << request.help;
        return 0;
    }

    // Before JUCE starts, and undone after it has shut down.
    const qshost::ProgramDisplay display;

    int status = 0;
    {
        // This thread owns JUCE's MessageManager: instance creation, preparation and state calls
        // belong on it, and the whole host runs here, the editor's window included.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        try
        {
            status = request.command->run (request.arguments);
        }
        catch (const qshost::UsageError& error)
        {
            status = qshost::reportUsageError (commands, qshost::UsageError (error.what(), request.command->name), false);
        }
        catch (const std::exception& error)
        {
            std::cerr << "quillstone-host: " << error.what() << "\n";
            status = 1;
        }
    }
    return status;
}
