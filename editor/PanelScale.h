#pragma once

// The scale the panel is drawn at, and the window size that follows from it: framework-free.
//
// The panel is always the same 980 x 430 layout, drawn larger as a whole. Where the scale comes
// from, first to last:
//   1. the host's own scale (a VST3 content scale, LV2's ui:scaleFactor): always wins inside that host;
//   2. in the standalone app only, the size the user chose in its options (kept with its settings);
//   3. the desktop's scale: on Windows the DPI of the monitor the window is on, on X11 what the X
//      server publishes (desktopScale below);
//   4. otherwise 1.
// Every scale is limited to 1 ... 3 and taken to the nearest twentieth, so that the panel's width
// is a whole number of pixels and its height a whole or a half one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace panelScale
{
inline constexpr int panelWidth = 980;
inline constexpr int panelHeight = 430;
inline constexpr double smallest = 1.0;
inline constexpr double largest = 3.0;
inline constexpr double stepsPerUnit = 20.0; // scales are whole twentieths

// The sizes the standalone app offers besides following the desktop.
inline constexpr double offeredChoices[] { 1.0, 1.25, 1.5, 1.75, 2.0 };

struct WindowSize final
{
    int width = 0;
    int height = 0;
    constexpr bool operator== (const WindowSize& other) const noexcept
    {
        return width == other.width && height == other.height;
    }
};

// A finite positive scale limited to 1 ... 3 and taken to the nearest twentieth; 1 for anything else.
double settled (double scale) noexcept;

// The window at a scale, in physical pixels: the panel's size times the settled scale, each side
// rounded to the nearest pixel, halves up. The one rule every format sizes its window by.
WindowSize windowSizeAt (double scale) noexcept;

// A scale a host gave, settled; nothing when it is no scale at all (not finite, zero or negative),
// and the desktop's scale applies then.
std::optional<double> fromHost (double offered) noexcept;

// The user's choice as kept in the settings: "desktop" (follow the desktop) or a scale such as
// "1.25". Nothing means follow the desktop, which is also what a damaged value (empty, text, not
// finite, outside 1 ... 3) gives.
std::optional<double> parseChoice (std::string_view text);
std::string choiceText (std::optional<double> choice);

// What the desktop publishes that bears on the scale, each part absent when not published.
struct DesktopSettings final
{
    std::optional<std::string> resourceDatabase; // the root window's RESOURCE_MANAGER text (xrdb)
    std::optional<int> xsettingsDpi;             // XSETTINGS Xft/DPI, in 1024ths of a dot per inch
    std::optional<int> xsettingsWindowScale;     // XSETTINGS Gdk/WindowScalingFactor
    std::optional<std::string> gdkScale;         // the GDK_SCALE variable (read by the standalone app only)
    // Windows: the dots per inch of the monitor the window is on, as the window's DPI awareness
    // sees them. A window that is not per-monitor DPI aware sees 96 (or the system's DPI), and
    // Windows itself stretches it to the monitor's scale: the panel must not be drawn larger as well.
    std::optional<int> monitorDpi;
};

// Xft.dpi's value in a resource database's text, when it holds one that is a number.
std::optional<double> xftDpiIn (std::string_view resourceDatabase);

// The value of a whole-number setting in an XSETTINGS manager's _XSETTINGS_SETTINGS property (the
// bytes as the manager wrote them, in either byte order); nothing when the setting is not there, is
// of another type, or the bytes up to it do not hold together.
std::optional<std::int32_t> xsettingsInteger (std::string_view property, std::string_view name);

struct DesktopScale final
{
    double scale = 1.0;
    const char* source = "none"; // which setting gave it
};

// The desktop's scale from the first of these that holds a usable value:
//   the monitor's DPI / 96 (Windows: 120 is 1.25, 144 is 1.5, 192 is 2);
//   Xft.dpi in the resource database / 96 (KDE Plasma, Xfce and GNOME's settings daemon write it,
//     and so does a user's ~/.Xresources; the one setting that carries a fractional scale everywhere);
//   XSETTINGS Xft/DPI / 1024 / 96 (GNOME and Xfce, also KDE's GTK settings daemon);
//   GDK_SCALE (a whole-number override, where it is read);
//   XSETTINGS Gdk/WindowScalingFactor (GNOME and Xfce's window scaling, whole numbers only);
// settled as above. A dots-per-inch value is usable from 24 to 960, a whole-number scale from 1 to 8.
DesktopScale desktopScale (const DesktopSettings& settings);
} // namespace panelScale
