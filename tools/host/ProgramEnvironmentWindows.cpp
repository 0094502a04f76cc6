// The host program's process on Windows: the wide command line, standard streams switched from
// text to bytes, and a desktop that needs nothing.

#include "ProgramEnvironment.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace qshost
{

std::vector<juce::String> commandLineWords (int argc, char** argv)
{
    std::vector<juce::String> words;
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            words.emplace_back (wide[i]);
        LocalFree (wide);
        return words;
    }

    // Without the wide command line, the narrow one is all there is.
    for (int i = 1; i < argc; ++i)
        words.push_back (juce::String (argv[i]));
    return words;
}

void writeStandardStreamsAsBytes()
{
    std::fflush (stdout);
    std::fflush (stderr);
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
}

ProgramDisplay::ProgramDisplay() = default;

ProgramDisplay::~ProgramDisplay() = default;

} // namespace qshost
