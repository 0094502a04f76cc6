// quillstone-host: loads a VST3 bundle by path and examines it, renders audio through it, saves and
// loads its state, and measures its frequency response. Run 'quillstone-host help' for the usage.
//
// Every command reads its whole command line first and refuses anything it cannot use (exit
// status 2) before it touches a file or loads the plug-in; errors met while working exit with 1.

#include "CommandLine.h"
#include "Commands.h"
#include "EditorWindow.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<juce::String> words;
    for (int i = 1; i < argc; ++i)
        words.push_back (juce::String::fromUTF8 (argv[i]));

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

    // Before JUCE touches X: windows must open without a window manager (xvfb-run has none).
    const bool display = qshost::prepareHeadlessDisplay();
    // Closing the editor's embedded window without a window manager draws harmless X errors;
    // they are listed only on request.
    qshost::reportIgnoredDisplayErrors (std::getenv ("QUILLSTONE_HOST_X_ERRORS") != nullptr);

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

    if (display)
        qshost::closeHeadlessDisplay();
    return status;
}
