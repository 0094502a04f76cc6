#include "standalone/Platform.h"

#include "editor/DesktopSettings.h"

#include <windows.h>

namespace standalonePlatform
{
juce::String settingsFolderName()
{
    return {};
}

// A program with a window has no console for Ctrl+C to reach. What asks it to quit from outside,
// taskkill without /F and the end of the user's session, arrives as WM_CLOSE and
// WM_QUERYENDSESSION, which the framework already turns into the same quit as the close button.
void watchQuitRequests (std::function<void()>) {}
void stopWatchingQuitRequests() {}

bool renameInPlace (const juce::File& from, const juce::File& to)
{
    // Without MOVEFILE_COPY_ALLOWED the move is a rename or fails: never a copy.
    return ::MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(), 0) != 0;
}

panelScale::DesktopScale desktopScale (const juce::Component* window)
{
    // The DPI of the window's monitor, as the editor in a host reads it (the app is per-monitor
    // DPI aware, as the framework makes every app).
    return panelScale::desktopScale (readDesktopSettings (window));
}
} // namespace standalonePlatform
