// The scale the panel is drawn at: the window size it gives, the host's and the user's values
// (hostile ones included) and the order in which the desktop's settings are taken.

#include "editor/PanelScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST (PanelScale, WindowSizeIsThePanelTimesTheSettledScaleRoundedOnce)
{
    struct Case
    {
        double scale;
        panelScale::WindowSize expected;
    };
    const Case cases[] {
        { 1.0, { 980, 430 } },   { 1.25, { 1225, 538 } }, { 1.5, { 1470, 645 } },
        { 1.75, { 1715, 753 } }, { 2.0, { 1960, 860 } },  { 2.5, { 2450, 1075 } },
        { 3.0, { 2940, 1290 } },
        // taken to the nearest twentieth first: 1.33 is drawn at 1.35, 1.1458 (110 dpi) at 1.15
        { 1.33, { 1323, 581 } }, { 110.0 / 96.0, { 1127, 495 } },
        // limited to 1 ... 3; what is no scale is 1
        { 0.5, { 980, 430 } },   { 1e9, { 2940, 1290 } }, { 0.0, { 980, 430 } },
        { -2.0, { 980, 430 } },  { nan, { 980, 430 } },   { infinity, { 980, 430 } },
    };
    for (const auto& c : cases)
    {
        const auto size = panelScale::windowSizeAt (c.scale);
        EXPECT_EQ (size.width, c.expected.width) << "scale " << c.scale;
        EXPECT_EQ (size.height, c.expected.height) << "scale " << c.scale;
    }
}

TEST (PanelScale, AHostScaleIsSettledAndWhatIsNoScaleIsIgnored)
{
    EXPECT_DOUBLE_EQ (*panelScale::fromHost (1.5), 1.5);
    EXPECT_DOUBLE_EQ (*panelScale::fromHost (1.75), 1.75);
    EXPECT_DOUBLE_EQ (*panelScale::fromHost (0.5), 1.0);
    EXPECT_DOUBLE_EQ (*panelScale::fromHost (1e9), 3.0);
    for (const auto noScale : { 0.0, -1.0, nan, infinity, -infinity })
        EXPECT_FALSE (panelScale::fromHost (noScale).has_value()) << noScale;
}

TEST (PanelScale, TheUsersChoiceIsReadBackAndADamagedOneFollowsTheDesktop)
{
    for (const auto offered : panelScale::offeredChoices)
    {
        const auto text = panelScale::choiceText (offered);
        const auto back = panelScale::parseChoice (text);
        ASSERT_TRUE (back.has_value()) << text;
        EXPECT_DOUBLE_EQ (*back, offered) << text;
    }
    EXPECT_EQ (panelScale::choiceText (std::nullopt), "desktop");
    EXPECT_EQ (panelScale::choiceText (1.25), "1.25");
    EXPECT_EQ (panelScale::choiceText (1.75), "1.75");
    EXPECT_DOUBLE_EQ (*panelScale::parseChoice (" 1.5\n"), 1.5);
    EXPECT_DOUBLE_EQ (*panelScale::parseChoice ("3"), 3.0);

    for (const auto* damaged : { "desktop", "", "0", "-1.5", "nan", "NaN", "inf", "1e9", "3.01", "0.99",
                                 "big", "1.5x", "1,5", "0x2", "  " })
        EXPECT_FALSE (panelScale::parseChoice (damaged).has_value()) << '"' << damaged << '"';
}

TEST (PanelScale, XftDpiIsFoundInTheResourceDatabase)
{
    struct Case
    {
        const char* database;
        std::optional<double> dpi;
    };
    const Case cases[] {
        { "Xft.dpi:\t144\n", 144.0 },
        { "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120.0 },
        { "Xft.dpi: 96\nXft.dpi: 192", 192.0 }, // the later line wins, and needs no newline
        { "  Xft.dpi :  168  \n", 168.0 },
        { "Xft.dpi:\t110.5\n", 110.5 },
        { "Xft.dpiX:\t144\n*dpi:\t144\nXft.dpi\t144\n", std::nullopt },
        { "Xft.dpi:\tlarge\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (panelScale::xftDpiIn (c.database), c.dpi) << c.database;
}

TEST (PanelScale, TheDesktopsScaleComesFromTheFirstUsableSetting)
{
    using Settings = panelScale::DesktopSettings;
    struct Case
    {
        Settings settings;
        double scale;
        const char* source;
    };
    const Case cases[] {
        { {}, 1.0, "none" },
        { { "Xft.dpi:\t96\n", {}, {}, {} }, 1.0, "Xft.dpi" },
        { { "Xft.dpi:\t120\n", {}, {}, {} }, 1.25, "Xft.dpi" },
        { { "Xft.dpi:\t144\n", {}, {}, {} }, 1.5, "Xft.dpi" },
        { { "Xft.dpi:\t192\n", {}, {}, {} }, 2.0, "Xft.dpi" },
        { { "Xft.dpi:\t72\n", {}, {}, {} }, 1.0, "Xft.dpi" }, // never smaller than the panel
        // the resource database wins over XSETTINGS and GDK_SCALE
        { { "Xft.dpi:\t144\n", 192 * 1024, 2, "2" }, 1.5, "Xft.dpi" },
        // a damaged or absent Xft.dpi passes to XSETTINGS' Xft/DPI
        { { "Xft.dpi:\t0\n", 168 * 1024, 1, {} }, 1.75, "Xft/DPI" },
        { { "Xft.dpi:\t1e9\n", 144 * 1024, {}, {} }, 1.5, "Xft/DPI" },
        { { "Xcursor.size:\t24\n", 120 * 1024, 2, {} }, 1.25, "Xft/DPI" },
        // then GDK_SCALE, a whole number, then the window scaling factor
        { { "Xft.dpi:\t-96\n", -5, 1, "2" }, 2.0, "GDK_SCALE" },
        { { {}, {}, 2, "1.5" }, 2.0, "Gdk/WindowScalingFactor" },
        { { {}, {}, 2, "lots" }, 2.0, "Gdk/WindowScalingFactor" },
        { { {}, {}, 0, "0" }, 1.0, "none" },
        { { {}, {}, 100, "100" }, 1.0, "none" },
        // Windows: the DPI of the window's monitor, fractional scales included
        { { {}, {}, {}, {}, 96 }, 1.0, "monitor DPI" },
        { { {}, {}, {}, {}, 120 }, 1.25, "monitor DPI" },
        { { {}, {}, {}, {}, 144 }, 1.5, "monitor DPI" },
        { { {}, {}, {}, {}, 168 }, 1.75, "monitor DPI" },
        { { {}, {}, {}, {}, 192 }, 2.0, "monitor DPI" },
        { { {}, {}, {}, {}, 336 }, 3.0, "monitor DPI" }, // 350 %: the panel's largest
        { { {}, {}, {}, {}, 130 }, 1.35, "monitor DPI" }, // 1.354..., to the nearest twentieth
        { { "Xft.dpi:\t192\n", {}, {}, {}, 144 }, 1.5, "monitor DPI" },
        // a monitor DPI that is no DPI at all is passed over
        { { {}, {}, {}, {}, 0 }, 1.0, "none" },
        { { {}, {}, {}, {}, -144 }, 1.0, "none" },
        { { "Xft.dpi:\t144\n", {}, {}, {}, 100000 }, 1.5, "Xft.dpi" },
    };
    for (const auto& c : cases)
    {
        const auto found = panelScale::desktopScale (c.settings);
        EXPECT_DOUBLE_EQ (found.scale, c.scale) << c.source;
        EXPECT_STREQ (found.source, c.source) << c.scale;
    }
}
// An XSETTINGS property as a settings manager writes it, in either byte order.
class XSettingsBytes
{
public:
    explicit XSettingsBytes (bool mostSignificantFirst, std::uint32_t count) : msb (mostSignificantFirst)
    {
        bytes = { static_cast<char> (msb ? 1 : 0), 0, 0, 0 };
        card (7, 4);
        card (count, 4);
    }
    XSettingsBytes& integer (const std::string& name, std::int32_t value)
    {
        head (0, name);
        card (static_cast<std::uint32_t> (value), 4);
        return *this;
    }
    XSettingsBytes& text (const std::string& name, const std::string& value)
    {
        head (1, name);
        card (static_cast<std::uint32_t> (value.size()), 4);
        bytes += value;
        pad();
        return *this;
    }
    XSettingsBytes& colour (const std::string& name)
    {
        head (2, name);
        card (0x1234, 2), card (0x5678, 2), card (0x9abc, 2), card (0xffff, 2);
        return *this;
    }
    XSettingsBytes& raw (std::uint32_t value, int size)
    {
        card (value, size);
        return *this;
    }
    const std::string& get() const noexcept { return bytes; }

private:
    void card (std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char> (value >> (8 * (msb ? size - 1 - i : i)));
    }
    void pad()
    {
        while (bytes.size() % 4 != 0)
            bytes += '\0';
    }
    void head (int type, const std::string& name)
    {
        bytes += static_cast<char> (type);
        bytes += '\0';
        card (static_cast<std::uint32_t> (name.size()), 2);
        bytes += name;
        pad();
        card (3, 4); // the serial of the last change
    }
    bool msb;
    std::string bytes;
};

TEST (PanelScale, XSettingsWholeNumbersAreFoundInEitherByteOrderBesideTextsAndColours)
{
    for (const bool msb : { false, true })
    {
        SCOPED_TRACE (msb ? "most significant byte first" : "least significant byte first");
        const auto property = XSettingsBytes (msb, 5)
                                  .text ("Net/ThemeName", "Adwaita-dark")
                                  .colour ("Gtk/Color")
                                  .integer ("Gdk/WindowScalingFactor", 2)
                                  .text ("Xft/RGBA", "rgb")
                                  .integer ("Xft/DPI", 147456)
                                  .get();
        EXPECT_EQ (panelScale::xsettingsInteger (property, "Gdk/WindowScalingFactor"), 2);
        EXPECT_EQ (panelScale::xsettingsInteger (property, "Xft/DPI"), 147456);
        EXPECT_FALSE (panelScale::xsettingsInteger (property, "Net/ThemeName").has_value()); // a text
        EXPECT_FALSE (panelScale::xsettingsInteger (property, "Gtk/Color").has_value());     // a colour
        EXPECT_FALSE (panelScale::xsettingsInteger (property, "Xft/Hinting").has_value());   // not there

        // Cut anywhere before its end, the property gives no value for the last setting, and
        // never reads past what it has.
        for (std::size_t size = 0; size < property.size(); ++size)
            EXPECT_FALSE (panelScale::xsettingsInteger (std::string_view (property).substr (0, size), "Xft/DPI").has_value()) << size;
    }
}

TEST (PanelScale, ADamagedXSettingsPropertyGivesNothing)
{
    const auto ok = XSettingsBytes (false, 1).integer ("Xft/DPI", 98304).get();
    auto badOrder = ok;
    badOrder[0] = 2;
    const std::string cases[] {
        badOrder,
        XSettingsBytes (false, 0xffffffffu).integer ("Gdk/WindowScalingFactor", 1).get(), // more settings than bytes
        XSettingsBytes (false, 1).raw (0, 1).raw (0, 1).raw (0xffff, 2).get() + "Xft/DPI",  // a name longer than the rest
        XSettingsBytes (false, 2).raw (1, 1).raw (0, 1).raw (4, 2).raw (0, 4).raw (0, 4).raw (0xfffffff0u, 4).get()
            + XSettingsBytes (false, 0).integer ("Xft/DPI", 98304).get().substr (12), // a text longer than the rest
        XSettingsBytes (false, 2).raw (7, 1).raw (0, 1).raw (4, 2).raw (0x41414141, 4).raw (0, 4).get()
            + XSettingsBytes (false, 0).integer ("Xft/DPI", 98304).get().substr (12), // a type that does not exist
    };
    EXPECT_EQ (panelScale::xsettingsInteger (ok, "Xft/DPI"), 98304);
    for (const auto& damaged : cases)
        EXPECT_FALSE (panelScale::xsettingsInteger (damaged, "Xft/DPI").has_value()) << damaged.size() << " bytes";
}
} // namespace
