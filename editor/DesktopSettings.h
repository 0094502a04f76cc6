#pragma once

// What the desktop publishes about its scale, for a window of the editor, on any system: the DPI of
// the monitor the window is on (Windows, DesktopSettingsWindows.cpp), or what the X server
// publishes (X11, DesktopSettingsX11.cpp). panelScale::desktopScale turns it into the scale.
// Message thread only.

#include "editor/PanelScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The settings that bear on the scale of the window holding the component. Without a component, or
// before it is on the desktop, the desktop's as a whole (on Windows, the system's DPI as this
// thread's DPI awareness sees it).
panelScale::DesktopSettings readDesktopSettings (const juce::Component* window);
