#include "editor/PanelScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace panelScale
{
namespace
{
constexpr double referenceDpi = 96.0;
constexpr double smallestDpi = 24.0;
constexpr double largestDpi = 960.0;
constexpr int largestWholeScale = 8;

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

// The whole text as a finite decimal number, or nothing (no partial reads: "1.5x" is no number).
// Read the same way in every locale.
std::optional<double> numberIn (std::string_view text)
{
    text = trimmed (text);
    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// The whole text as a whole decimal number, or nothing.
std::optional<long> wholeNumberIn (std::string_view text)
{
    text = trimmed (text);
    long value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> scaleFromDpi (double dpi) noexcept
{
    if (! (dpi >= smallestDpi && dpi <= largestDpi))
        return std::nullopt;
    return dpi / referenceDpi;
}

std::optional<double> wholeScale (long value) noexcept
{
    if (value < 1 || value > largestWholeScale)
        return std::nullopt;
    return static_cast<double> (value);
}
} // namespace

double settled (double scale) noexcept
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return smallest;
    const auto limited = std::clamp (scale, smallest, largest);
    return std::round (limited * stepsPerUnit) / stepsPerUnit; // 25 / 20 is 1.25 exactly
}

WindowSize windowSizeAt (double scale) noexcept
{
    const auto s = settled (scale);
    // Halves round up; the tiny allowance keeps a product such as 430 x 1.15 (494.49999...) from
    // falling to the wrong side of its half.
    const auto side = [s] (int length) { return static_cast<int> (std::floor (length * s + 0.5 + 1e-9)); };
    return { side (panelWidth), side (panelHeight) };
}

std::optional<double> fromHost (double offered) noexcept
{
    if (! std::isfinite (offered) || offered <= 0.0)
        return std::nullopt;
    return settled (offered);
}

std::optional<double> parseChoice (std::string_view text)
{
    const auto value = numberIn (text);
    if (! value || *value < smallest || *value > largest)
        return std::nullopt;
    return settled (*value);
}

std::string choiceText (std::optional<double> choice)
{
    if (! choice)
        return "desktop";
    char text[32];
    const auto written = std::to_chars (text, text + sizeof (text), settled (*choice));
    return std::string (text, written.ptr);
}

std::optional<double> xftDpiIn (std::string_view database)
{
    // One resource a line, "name:\tvalue". A later line overrides an earlier one, as in Xlib.
    std::optional<double> found;
    while (! database.empty())
    {
        const auto end = database.find ('\n');
        auto line = database.substr (0, end);
        database = end == std::string_view::npos ? std::string_view {} : database.substr (end + 1);

        const auto colon = line.find (':');
        if (colon == std::string_view::npos)
            continue;
        if (trimmed (line.substr (0, colon)) != "Xft.dpi")
            continue;
        found = numberIn (line.substr (colon + 1));
    }
    return found;
}

DesktopScale desktopScale (const DesktopSettings& settings)
{
    if (settings.resourceDatabase)
        if (const auto dpi = xftDpiIn (*settings.resourceDatabase))
            if (const auto scale = scaleFromDpi (*dpi))
                return { settled (*scale), "Xft.dpi" };

    if (settings.xsettingsDpi)
        if (const auto scale = scaleFromDpi (*settings.xsettingsDpi / 1024.0))
            return { settled (*scale), "Xft/DPI" };

    if (settings.gdkScale)
        if (const auto value = wholeNumberIn (*settings.gdkScale))
            if (const auto scale = wholeScale (*value))
                return { settled (*scale), "GDK_SCALE" };

    if (settings.xsettingsWindowScale)
        if (const auto scale = wholeScale (*settings.xsettingsWindowScale))
            return { settled (*scale), "Gdk/WindowScalingFactor" };

    return {};
}
} // namespace panelScale
