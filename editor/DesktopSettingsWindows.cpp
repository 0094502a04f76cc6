// The DPI of the monitor an editor's window is on, as Windows gives it to that window. The DPI a
// window sees follows its DPI awareness, which it takes from the host's thread that made it: a
// per-monitor aware window sees its monitor's (and a new one when it is moved to another), a
// system-aware one the system's, an unaware one 96, and Windows stretches an unaware window to the
// monitor's scale itself. Read so, the panel is never scaled twice. The framework's VST3 wrapper
// reads the host window's DPI the same way and passes it on as the editor's scale factor.

#include "editor/DesktopSettings.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace
{
// GetDpiForWindow came with Windows 10 (1607); before it, the window's DPI is the system's.
UINT dpiOfWindow (HWND window) noexcept
{
    using GetDpiForWindowFunction = UINT (WINAPI*) (HWND);
    static const auto getDpiForWindow = [] {
        const auto user32 = GetModuleHandleW (L"user32.dll");
        const auto address = user32 != nullptr ? GetProcAddress (user32, "GetDpiForWindow") : nullptr;
        return reinterpret_cast<GetDpiForWindowFunction> (reinterpret_cast<void (*)()> (address));
    }();
    return getDpiForWindow != nullptr ? getDpiForWindow (window) : 0;
}

// The system's DPI as the calling thread's DPI awareness sees it (96 when it is unaware).
int systemDpi() noexcept
{
    const auto screen = GetDC (nullptr);
    if (screen == nullptr)
        return 0;
    const auto dpi = GetDeviceCaps (screen, LOGPIXELSX);
    ReleaseDC (nullptr, screen);
    return dpi;
}
} // namespace

panelScale::DesktopSettings readDesktopSettings (const juce::Component* window)
{
    panelScale::DesktopSettings settings;
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto dpi = peer != nullptr ? static_cast<int> (dpiOfWindow (static_cast<HWND> (peer->getNativeHandle()))) : 0;
    if (dpi > 0)
        settings.monitorDpi = dpi;
    else if (const auto system = systemDpi(); system > 0)
        settings.monitorDpi = system;
    return settings;
}
