// The framework's X11 window code is reachable only with the X headers, which this file and
// FixedWindowSize.cpp alone include: their macros clash with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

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

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto root = juce::X11Symbols::getInstance()->xRootWindow (display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
        // A resource database is a few kilobytes; a megabyte is read at most.
        const juce::XWindowSystemUtilities::GetXProperty database (display, root, XA_RESOURCE_MANAGER, 0L, 1L << 18, false, XA_STRING);
        if (database.success && database.actualFormat == 8 && database.data != nullptr)
            settings.resourceDatabase = std::string (reinterpret_cast<const char*> (database.data), database.numItems);
    }

    if (auto* xsettings = windowSystem->getXSettings())
    {
        using Type = juce::XWindowSystemUtilities::XSetting::Type;
        if (const auto dpi = xsettings->getSetting ("Xft/DPI"); dpi.type == Type::integer)
            settings.xsettingsDpi = dpi.integerValue;
        if (const auto scale = xsettings->getSetting ("Gdk/WindowScalingFactor"); scale.type == Type::integer)
            settings.xsettingsWindowScale = scale.integerValue;
    }
#endif
    return settings;
}
