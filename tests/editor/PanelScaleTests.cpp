// The scale the panel is drawn at: the window size it gives, the host's and the user's values
// (hostile ones included) and the order in which the desktop's settings are taken.

#include "editor/PanelScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    };
    for (const auto& c : cases)
    {
        const auto found = panelScale::desktopScale (c.settings);
        EXPECT_DOUBLE_EQ (found.scale, c.scale) << c.source;
        EXPECT_STREQ (found.source, c.source) << c.scale;
    }
}
} // namespace
