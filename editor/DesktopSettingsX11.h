#pragma once

// What the X server publishes about the desktop's scale, read through the framework's connection:
// the root window's resource database (RESOURCE_MANAGER, where xrdb and the desktops put Xft.dpi)
// and the XSETTINGS manager's Xft/DPI and Gdk/WindowScalingFactor. These are properties of the
// X server; no file or environment variable is read. Message thread only. Code that may run on
// another system reads them through readDesktopSettings (editor/DesktopSettings.h).

#include "editor/PanelScale.h"

// Everything absent when there is no X display.
panelScale::DesktopSettings readDesktopSettingsFromX11();
