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

std::optional<std::int32_t> xsettingsInteger (std::string_view property, std::string_view name)
{
    // The order byte (0: least significant byte first, 1: most), three bytes of padding, a serial
    // and the number of settings; then each setting: its type (0 whole number, 1 text, 2 colour),
    // a byte of padding, its name's length (two bytes), the name padded to four bytes, the serial
    // of its last change, and the value (four bytes; a text's length and the text padded to four
    // bytes; four two-byte colour channels).
    if (property.size() < 12 || (property[0] != 0 && property[0] != 1))
        return std::nullopt;
    const bool mostFirst = property[0] == 1;
    std::size_t at = 0;
    const auto has = [&] (std::size_t bytes) { return bytes <= property.size() - at; };
    const auto take = [&] (int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
        {
            const auto byte = static_cast<std::uint32_t> (static_cast<unsigned char> (property[at + static_cast<std::size_t> (i)]));
            value |= mostFirst ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
        }
        at += static_cast<std::size_t> (bytes);
        return value;
    };
    const auto padded = [] (std::size_t length) { return (length + 3) / 4 * 4; };

    at = 8;
    const auto count = take (4);
    for (std::uint32_t n = 0; n < count; ++n)
    {
        if (! has (4))
            return std::nullopt;
        const auto type = static_cast<unsigned char> (property[at]);
        at += 2;
        const auto nameLength = static_cast<std::size_t> (take (2));
        if (! has (padded (nameLength) + 4))
            return std::nullopt;
        const auto settingName = property.substr (at, nameLength);
        at += padded (nameLength) + 4; // the name and the serial of the last change
        switch (type)
        {
            case 0:
            {
                if (! has (4))
                    return std::nullopt;
                const auto value = static_cast<std::int32_t> (take (4));
                if (settingName == name)
                    return value;
                break;
            }
            case 1:
            {
                if (! has (4))
                    return std::nullopt;
                const auto length = static_cast<std::size_t> (take (4));
                if (length > property.size() || ! has (padded (length)))
                    return std::nullopt;
                at += padded (length);
                break;
            }
            case 2:
                if (! has (8))
                    return std::nullopt;
                at += 8;
                break;
            default:
                return std::nullopt;
        }
        if (settingName == name)
            return std::nullopt; // there, but not a whole number
    }
    return std::nullopt;
}

DesktopScale desktopScale (const DesktopSettings& settings)
{
    if (settings.monitorDpi)
        if (const auto scale = scaleFromDpi (*settings.monitorDpi))
            return { settled (*scale), "monitor DPI" };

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
