#pragma once

// What the host program takes from its process and sets up in it, each platform its own way
// (ProgramEnvironmentLinux.cpp, ProgramEnvironmentWindows.cpp): the command line as text, standard
// streams that write bytes as they are, and the display.

#include <juce_core/juce_core.h>

#include <vector>

namespace qshost
{

/** The words after the program's name, as text. Linux's arguments are UTF-8; Windows' narrow
    arguments are in the ANSI code page, so there the process's wide command line is read instead. */
std::vector<juce::String> commandLineWords (int argc, char** argv);

/** Makes standard output and standard error write what they are given, byte for byte (Windows'
    would write each "\n" as "\r\n"), so that the host prints the same bytes on every platform. */
void writeStandardStreamsAsBytes();

/** The display made ready for the host's windows before JUCE starts, and undone when the object
    goes, after JUCE has shut down: on X, prepareHeadlessDisplay, with the ignored X errors listed
    only when QUILLSTONE_HOST_X_ERRORS is set. Windows needs nothing. */
class ProgramDisplay final
{
public:
    ProgramDisplay();
    ~ProgramDisplay();

    ProgramDisplay (const ProgramDisplay&) = delete;
    ProgramDisplay& operator= (const ProgramDisplay&) = delete;

private:
    bool prepared = false;
};

} // namespace qshost
