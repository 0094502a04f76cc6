// The host program's process on Linux: UTF-8 arguments, byte streams already, and an X display
// that may have no window manager.

#include "ProgramEnvironment.h"

#include "EditorWindow.h"

#include <cstdlib>

namespace qshost
{

std::vector<juce::String> commandLineWords (int argc, char** argv)
{
    std::vector<juce::String> words;
    for (int i = 1; i < argc; ++i)
        words.push_back (juce::String::fromUTF8 (argv[i]));
    return words;
}

void writeStandardStreamsAsBytes()
{
}

ProgramDisplay::ProgramDisplay()
{
    // Before JUCE touches X: windows must open without a window manager (xvfb-run has none).
    prepared = prepareHeadlessDisplay();
    // Closing the editor's embedded window without a window manager draws harmless X errors;
    // they are listed only on request.
    reportIgnoredDisplayErrors (std::getenv ("QUILLSTONE_HOST_X_ERRORS") != nullptr);
}

ProgramDisplay::~ProgramDisplay()
{
    if (prepared)
        closeHeadlessDisplay();
}

} // namespace qshost
