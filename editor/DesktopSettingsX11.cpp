// The framework's X11 window code is reachable only with the X headers, which this file and
// FixedWindowSize.cpp alone include: their macros clash with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/DesktopSettings.h"
#include "editor/DesktopSettingsX11.h"

panelScale::DesktopSettings readDesktopSettingsFromX11()
{
    panelScale::DesktopSettings settings;
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr)
        return settings;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return settings;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto screen = x->xDefaultScreen (display);
    const auto root = x->xRootWindow (display, screen);

    // A resource database is a few kilobytes; a megabyte is read at most.
    const juce::XWindowSystemUtilities::GetXProperty database (display, root, XA_RESOURCE_MANAGER, 0L, 1L << 18, false, XA_STRING);
    if (database.success && database.actualFormat == 8 && database.data != nullptr)
        settings.resourceDatabase = std::string (reinterpret_cast<const char*> (database.data), database.numItems);

    // The settings manager of the moment (the framework keeps the one that ran when it started):
    // the owner of the screen's XSETTINGS selection, and the settings in its window's property.
    const auto selection = juce::XWindowSystemUtilities::Atoms::getCreating (display, ("_XSETTINGS_S" + juce::String (screen)).toRawUTF8());
    const auto property = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_XSETTINGS_SETTINGS");
    if (const auto manager = x->xGetSelectionOwner (display, selection); manager != None)
    {
        const juce::XWindowSystemUtilities::GetXProperty xsettings (display, manager, property, 0L, 1L << 16, false, property);
        if (xsettings.success && xsettings.actualFormat == 8 && xsettings.data != nullptr)
        {
            const std::string_view bytes (reinterpret_cast<const char*> (xsettings.data), xsettings.numItems);
            settings.xsettingsDpi = panelScale::xsettingsInteger (bytes, "Xft/DPI");
            settings.xsettingsWindowScale = panelScale::xsettingsInteger (bytes, "Gdk/WindowScalingFactor");
        }
    }
#endif
    return settings;
}

#if ! JUCE_WINDOWS
// On X11 the desktop's settings are the X server's, the same for every window.
panelScale::DesktopSettings readDesktopSettings (const juce::Component*)
{
    return readDesktopSettingsFromX11();
}
#endif
