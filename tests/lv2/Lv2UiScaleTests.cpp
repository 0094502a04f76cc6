// The LV2 UI at the host's ui:scaleFactor, given when the UI is made and later through its options
// interface, and at the desktop's scale (Xft.dpi in the X server's resource database) when the host
// gives none: the window has the scaled size exactly and holds the whole panel, drawn at that
// resolution.

#include "Lv2UiHost.h"
#include "PanelPicture.h"
#include "ScopedDesktopSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <cstdlib>
#include <limits>

namespace
{
using lv2host::Lv2Ui;
using Size = Lv2Ui::Size;

// An empty DISPLAY counts as unset. Only the variable is looked at; if no server answers under
// that name, making the Lv2Ui throws.
bool haveDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != '\0';
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body. The fixture's members are already built by then.
#define REQUIRE_DISPLAY()                                                                               \
    if (! haveDisplay())                                                                                \
    GTEST_SKIP() << "no X display: run under tools/virtual-display.sh"

// The tests that set the desktop's settings run only on a display without a desktop's own.
#define REQUIRE_DISPLAY_WITHOUT_A_DESKTOP()                                                             \
    REQUIRE_DISPLAY();                                                                                  \
    if (const auto desktop = desktopfixture::desktopSettingsOnTheDisplay(); ! desktop.empty())          \
    GTEST_SKIP() << "the display has " << desktop << " of its own: run under tools/virtual-display.sh"

// Puts each part on an indented line of its own, starting with a line break so that the list can
// follow a message directly.
std::string listed (const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += "\n  " + part;
    return text;
}

// Each test gets a new world and instance. The instance is built from the world, so it is declared
// after it and destroyed before it.
class Lv2UiScale : public ::testing::Test
{
protected:
    lv2host::Lv2World world { QUILLSTONE_LV2_BUNDLE, QUILLSTONE_LV2_URI };
    lv2host::Lv2Instance instance { world, 48000.0, 512 };

    // The UI made with the host's scale (none: the option is not offered), its window at the
    // size, whole; returns its picture, or nothing when the window cannot fit the test display's
    // screen (tools/virtual-display.sh makes a 3840 x 2160 one, which holds every case).
    std::optional<panelpicture::Picture> openAndRead (std::optional<float> scale, Size expected, double drawnAt)
    {
        // A size beyond the screen is noted and left out, not failed: on a 1920 x 1080 screen the
        // 2940 x 1290 case returns nothing. Callers that compare pictures must check for that.
        if (const auto [width, height] = lv2host::screenSize(); expected.width > width || expected.height > height)
        {
            std::cout << expected.width << " x " << expected.height << " left out: the screen is " << width << " x " << height << "\n";
            return std::nullopt;
        }
        Lv2Ui ui (world, instance, scale);
        // Checks what the UI asked for, while waitUntilPainted() checks the size its window really
        // has. An empty request never equals a size. A miss here is recorded and the test goes on,
        // but a window that never gets the size makes the next call throw.
        EXPECT_TRUE (ui.idleUntil ([&] { return ui.requestedSize() == expected; }))
            << "the UI asked for " << (ui.requestedSize() ? std::to_string (ui.requestedSize()->width) + " x " + std::to_string (ui.requestedSize()->height) : "nothing");
        const auto picture = ui.waitUntilPainted (expected);
        const auto missing = panelpicture::missingParts (picture, drawnAt);
        EXPECT_TRUE (missing.empty()) << "missing from the picture:" << listed (missing);
        return picture;
    }
};

// The panel is 980 x 430 at scale 1, and halves round up: at 1.25 it is 1225 x 537.5, hence 538,
// and at 1.75 it is 1715 x 752.5, hence 753.
TEST_F (Lv2UiScale, TheHostsScaleFactorSizesTheWindowAndDrawsTheWholePanelAtIt)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        float scale;
        Size size;
    };
    for (const auto& c : { Case { 1.25f, { 1225, 538 } }, Case { 1.5f, { 1470, 645 } }, Case { 1.75f, { 1715, 753 } },
                           Case { 3.0f, { 2940, 1290 } } })
    {
        SCOPED_TRACE ("ui:scaleFactor " + std::to_string (c.scale));
        openAndRead (c.scale, c.size, c.scale);
    }

    const auto atOne = openAndRead (1.0f, { 980, 430 }, 1.0);
    const auto atTwo = openAndRead (2.0f, { 1960, 860 }, 2.0);
    // The picture at 2, halved, must look like the one at 1. A picture at 1 merely stretched to
    // double size could pass that too, so the second check asks for fine detail in the larger one.
    // Both need both pictures, which a small screen may not give.
    if (atOne && atTwo)
    {
        EXPECT_LT (panelpicture::meanDifference (panelpicture::halved (*atTwo), *atOne), 2.5);
        EXPECT_GT (panelpicture::fineDetail (*atTwo), 0.3 * panelpicture::fineDetail (*atOne));
    }
}

// Waits for the painted window at scale 1 before changing it, so the size seen later comes from
// the new scale and not from the UI's start.
TEST_F (Lv2UiScale, ALaterScaleThroughTheOptionsInterfaceResizesTheWindow)
{
    REQUIRE_DISPLAY();
    Lv2Ui ui (world, instance, 1.0f);
    ui.waitUntilPainted ({ 980, 430 });
    // Asserted, because without an accepted scale the waits below could only run into their
    // timeouts.
    ASSERT_TRUE (ui.setScaleFactor (1.75f));
    EXPECT_TRUE (ui.idleUntil ([&] { return ui.requestedSize() == Size { 1715, 753 }; }));
    const auto picture = ui.waitUntilPainted ({ 1715, 753 });
    const auto missing = panelpicture::missingParts (picture, 1.75);
    EXPECT_TRUE (missing.empty()) << "missing from the picture:" << listed (missing);
}

// The resource database is set before the first UI is made and stays for all cases. 144 dpi
// against the usual 96 is 1.5, so 980 x 430 becomes 1470 x 645. Zero, negative and NaN scales are
// still offered to the UI as options, unlike nullopt, and must end at the same size as no option.
TEST_F (Lv2UiScale, WithoutAScaleFromTheHostTheDesktopsXftDpiAppliesAndTheHostsWins)
{
    REQUIRE_DISPLAY_WITHOUT_A_DESKTOP();
    const desktopfixture::ScopedResourceDatabase database ("Xcursor.size:\t24\nXft.dpi:\t144\n");
    // The scale offered and the scale drawn are kept apart because they differ when the offer is
    // ignored or limited: 1e9 is expected to be drawn at 3, in 2940 x 1290.
    struct Case
    {
        const char* what;
        std::optional<float> scale;
        Size size;
        double drawnAt;
    };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& c : { Case { "no scale from the host: Xft.dpi 144", std::nullopt, { 1470, 645 }, 1.5 },
                           Case { "the host's 1 wins", 1.0f, { 980, 430 }, 1.0 },
                           Case { "the host's 2 wins", 2.0f, { 1960, 860 }, 2.0 },
                           Case { "0 is no scale", 0.0f, { 1470, 645 }, 1.5 },
                           Case { "-2 is no scale", -2.0f, { 1470, 645 }, 1.5 },
                           Case { "NaN is no scale", nan, { 1470, 645 }, 1.5 },
                           Case { "1e9 is limited to 3", 1e9f, { 2940, 1290 }, 3.0 } })
    {
        SCOPED_TRACE (c.what);
        openAndRead (c.scale, c.size, c.drawnAt);
    }
}
// Xft/DPI counts in 1024ths of a dpi, so 168 * 1024 means 168 dpi, and 168 / 96 is 1.75. That case
// adds a window factor of 1, which alone would give 980 x 430, so the expected 1715 x 753 shows
// which setting was used.
TEST_F (Lv2UiScale, WithoutAScaleFromTheHostOrXftDpiTheDesktopsXSettingsApply)
{
    REQUIRE_DISPLAY_WITHOUT_A_DESKTOP();
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::int32_t>> settings;
        Size size;
        double drawnAt;
    };
    const Case cases[] {
        { "Xft/DPI 168 (1.75) wins over the window scaling factor", { { "Gdk/WindowScalingFactor", 1 }, { "Xft/DPI", 168 * 1024 } }, { 1715, 753 }, 1.75 },
        { "the window scaling factor 2 alone", { { "Gdk/WindowScalingFactor", 2 } }, { 1960, 860 }, 2.0 },
        { "a damaged Xft/DPI passes to the window scaling factor", { { "Xft/DPI", -1 }, { "Gdk/WindowScalingFactor", 2 } }, { 1960, 860 }, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made anew in each round and gone at its end, so no case sees the settings of the one
        // before. It must stand before the UI is made and outlive it.
        const desktopfixture::ScopedXSettings xsettings (c.settings);
        openAndRead (std::nullopt, c.size, c.drawnAt);
    }
    // Xft.dpi in the resource database comes before them all.
    const desktopfixture::ScopedXSettings xsettings ({ { "Gdk/WindowScalingFactor", 2 }, { "Xft/DPI", 192 * 1024 } });
    // 120 / 96 gives 1.25 and 1225 x 538, while both XSettings above stand for 2 and would give
    // 1960 x 860, so the size tells the sources apart.
    const desktopfixture::ScopedResourceDatabase database ("Xft.dpi:\t120\n");
    openAndRead (std::nullopt, { 1225, 538 }, 1.25);
}
} // namespace
