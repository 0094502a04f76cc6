// quillstone-circuit: the equaliser's network for any setting, as a SPICE netlist, and the compiled
// discrete circuit's magnitude at chosen frequencies. Links only the DSP library. Run
// 'quillstone-circuit help' for the usage.
//
// The whole command line is read first: usage errors exit with 2, a parameter or value the
// circuit cannot take with 1, each as one line on standard error.

#include "CircuitCommandLine.h"
#include "CircuitParameters.h"

#include "engine/CircuitResponse.h"
#include "engine/PassiveEqCircuit.h"
#include "engine/SpiceNetlist.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
void printResponse (const qscircuit::Request& request, const PassiveEqSettings& settings)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    buildPassiveEqCircuit (*compiled, request.rate, settings);
    for (const double hz : request.frequencies)
        std::printf ("%.17g %.6f\n", hz, compiledMagnitudeDb (*compiled, hz));
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> words (argv + 1, argv + argc);

    qscircuit::Request request;
    try
    {
        request = qscircuit::parseCommandLine (words);
    }
    catch (const qscircuit::UsageError& error)
    {
        return qscircuit::reportUsageError (error, words.empty());
    }

    try
    {
        switch (request.command)
        {
            case qscircuit::Command::help:
                std::cout << request.help;
                break;
            case qscircuit::Command::netlist:
                std::cout << passiveEqSpiceNetlist (request.rate, qscircuit::settingsFrom (request.assignments));
                break;
            case qscircuit::Command::response:
                printResponse (request, qscircuit::settingsFrom (request.assignments));
                break;
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "quillstone-circuit: " << error.what() << "\n";
        return 1;
    }
    return std::cout.flush() ? 0 : 1;
}
