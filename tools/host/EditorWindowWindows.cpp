// The editor window's Windows parts: the display needs no preparation, and the window's pixels are
// read back from the screen (ScreenReadWindows.cpp), as the X read needs the window within the
// screen.

#include "EditorWindow.h"

#include "HostError.h"
#include "ScreenReadWindows.h"

namespace qshost
{

bool prepareHeadlessDisplay()
{
    return false;
}

void reportIgnoredDisplayErrors (bool)
{
}

void closeHeadlessDisplay()
{
}

void requireDisplay()
{
    if (! hasDisplay())
        throw HostError ("no display to open the plug-in's editor on (under Wine, set DISPLAY, or run under xvfb-run)");
}

const char* displayRequirement() noexcept
{
    return "Needs a desktop with nothing\n"
           "in front of the window (under Wine, an X display: xvfb-run, for example).";
}

juce::Image EditorWindow::capture() const
{
    auto* peer = editor->getPeer();
    if (peer == nullptr)
        throw HostError ("the editor has no window");
    return readWindowFromScreen (peer->getNativeHandle());
}

} // namespace qshost
