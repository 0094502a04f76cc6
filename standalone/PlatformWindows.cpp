#include "standalone/Platform.h"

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
    // The framework reads each monitor's DPI (per-monitor aware); the display's scale holds it
    // times the app's own global scale.
    const auto& desktop = juce::Desktop::getInstance();
    const auto& displays = desktop.getDisplays();
    const auto* display = window != nullptr ? displays.getDisplayForRect (window->getScreenBounds())
                                            : displays.getPrimaryDisplay();
    if (display == nullptr || ! (desktop.getGlobalScaleFactor() > 0.0f))
        return {};
    return { panelScale::settled (display->scale / desktop.getGlobalScaleFactor()), "the monitor's DPI" };
}
} // namespace standalonePlatform
