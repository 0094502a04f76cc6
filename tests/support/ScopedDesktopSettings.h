#pragma once

// What a desktop publishes about its scale, set on the X display by a test while an object lives:
// the resource database's text (as xrdb sets it) and an XSETTINGS manager's whole-number settings
// (as GNOME's, KDE's or Xfce's settings daemon publishes them). Kept free of X's headers: their
// macros clash with the framework and with the test framework.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace desktopfixture
{
/** What of a desktop's own scale settings the X display already has ("" when none: a virtual
    display of the tests' own): its resource database, its XSETTINGS manager. The fixtures below
    would change a real desktop's settings, and its settings would change what a test expects, so
    the tests that use them run only where this is empty. */
std::string desktopSettingsOnTheDisplay();

/** The X server's resource database (the root window's RESOURCE_MANAGER) set to a text, as xrdb
    does, while this lives; removed again afterwards. */
class ScopedResourceDatabase
{
public:
    explicit ScopedResourceDatabase (const std::string& text);
    ~ScopedResourceDatabase();
    ScopedResourceDatabase (const ScopedResourceDatabase&) = delete;
    ScopedResourceDatabase& operator= (const ScopedResourceDatabase&) = delete;

private:
    void* display = nullptr;
};
/** An XSETTINGS manager of the test's own while this lives (as GNOME's, KDE's or Xfce's settings
    daemon is one): it owns the screen's _XSETTINGS_S0 selection and publishes whole-number settings
    such as Xft/DPI and Gdk/WindowScalingFactor in its window's _XSETTINGS_SETTINGS. */
class ScopedXSettings
{
public:
    explicit ScopedXSettings (const std::vector<std::pair<std::string, std::int32_t>>& settings);
    ~ScopedXSettings();
    ScopedXSettings (const ScopedXSettings&) = delete;
    ScopedXSettings& operator= (const ScopedXSettings&) = delete;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace desktopfixture
