#pragma once

// What the standalone app does differently on each system, behind one set of names: where its
// settings live, how a request to quit from outside its window reaches it, how a file is moved
// aside, and the desktop's scale as the app reads it. PlatformLinux.cpp and PlatformWindows.cpp
// hold the two ways; the rules they serve are in StandaloneApp.cpp and StandaloneWindow.cpp.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PanelScale.h"

#include <functional>

namespace standalonePlatform
{
// The folder the framework's properties file puts the settings in (its folderName): "~/.config" on
// Linux, so that they are ~/.config/Quillstone.settings; empty on Windows, where the framework then
// keeps them in the user's application-data folder, %APPDATA%\Quillstone\Quillstone.settings.
juce::String settingsFolderName();

// From now on, a request to quit that comes from outside the window (SIGTERM and SIGINT on Linux;
// Ctrl+C, Ctrl+Break or the console closing on Windows) calls onQuitRequest on the message thread.
void watchQuitRequests (std::function<void()> onQuitRequest);
// After this, such a request ends the program at once, as it would without the app's handling.
void stopWatchingQuitRequests();

// Renames `from` to `to` (a name that is free) within one folder, without ever copying: true when
// done. The bytes stay as they are, and there is never half a copy.
bool renameInPlace (const juce::File& from, const juce::File& to);

// The desktop's scale for the window (editor/PanelScale.h has the order of the settings): what the
// X server publishes and GDK_SCALE on Linux; the DPI of the window's monitor on Windows.
panelScale::DesktopScale desktopScale (const juce::Component* window);
} // namespace standalonePlatform
