// The editor at a host's content scale (VST3's IPlugViewContentScaleSupport, given through the
// framework's VST3 hosting as a host on a scaled screen gives it), read back from the X server: the
// window has the scaled size exactly, the whole panel is in it, and it is drawn at that resolution.

#include "IntegrationSupport.h"

#include "EditorWindow.h"
#include "PanelPicture.h"
#include "ScopedDesktopSettings.h"

#include <tuple>

namespace
{
#define REQUIRE_DISPLAY()                                                                               \
    if (! qshost::hasDisplay())                                                                         \
    GTEST_SKIP() << "no X display: run under tools/virtual-display.sh"

panelpicture::Picture pictureOf (const juce::Image& image)
{
    panelpicture::Picture picture;
    picture.width = image.getWidth();
    picture.height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.argb.push_back (pixels.getPixelColour (x, y).getARGB());
    return picture;
}

std::string listed (const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += "\n  " + part;
    return text;
}

// The X server gives no pixels of a window that reaches past its screen: a case whose window is
// larger than the test display's screen cannot be read back there (tools/virtual-display.sh makes
// a 3840 x 2160 screen, which holds every case).
bool fitsTheScreen (int width, int height)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr && display->totalArea.getWidth() >= width && display->totalArea.getHeight() >= height;
}

#define REQUIRE_ROOM_FOR(width, height)                                                                 \
    if (! fitsTheScreen (width, height))                                                                \
    GTEST_SKIP() << "the screen is smaller than " << width << " x " << height << ": run under tools/virtual-display.sh"

class EditorScale : public integration::BundleTest
{
};

TEST_F (EditorScale, TheWindowHasTheScaledSizeAndHoldsTheWholePanel)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        float scale;
        int width, height;
    };
    for (const auto& c : { Case { 1.0f, 980, 430 }, Case { 1.25f, 1225, 538 }, Case { 1.5f, 1470, 645 },
                           Case { 1.75f, 1715, 753 }, Case { 2.0f, 1960, 860 }, Case { 3.0f, 2940, 1290 } })
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        if (! fitsTheScreen (c.width, c.height))
        {
            std::cout << "scale " << c.scale << " left out: the screen is smaller than its window\n";
            continue;
        }
        const auto plugin = newInstance();
        qshost::EditorWindow window (*plugin, c.scale);
        // The size the view asked the host for, before anything is painted.
        EXPECT_EQ (window.getBounds().getWidth(), c.width);
        EXPECT_EQ (window.getBounds().getHeight(), c.height);
        const auto picture = pictureOf (window.waitUntilPainted());
        ASSERT_EQ (picture.width, c.width);
        ASSERT_EQ (picture.height, c.height);
        const auto missing = panelpicture::missingParts (picture, c.scale);
        EXPECT_TRUE (missing.empty()) << "missing from the picture:" << listed (missing);
    }
}

TEST_F (EditorScale, AtTwiceTheScaleThePanelIsDrawnAtThatResolution)
{
    REQUIRE_DISPLAY();
    REQUIRE_ROOM_FOR (1960, 860);
    const auto plugin = newInstance();
    plugin->setParameter ("highBoost", "6");
    const auto atOne = pictureOf (qshost::screenshotEditor (*plugin, 10000, 1.0f));
    const auto atTwo = pictureOf (qshost::screenshotEditor (*plugin, 10000, 2.0f));
    ASSERT_EQ (atTwo.width, 2 * atOne.width);
    ASSERT_EQ (atTwo.height, 2 * atOne.height);

    // Reduced to half, the picture at 2 is the picture at 1, but for the anti-aliasing of edges.
    const auto reduced = panelpicture::halved (atTwo);
    EXPECT_LT (panelpicture::meanDifference (reduced, atOne), 2.5);

    // It holds detail finer than two of its pixels (text, rims, scale marks drawn at its
    // resolution), which the picture at 1 enlarged has none of.
    const auto enlarged = panelpicture::doubled (atOne);
    const auto detail = panelpicture::fineDetail (atTwo);
    EXPECT_EQ (panelpicture::fineDetail (enlarged), 0.0);
    EXPECT_GT (detail, 0.3 * panelpicture::fineDetail (atOne))
        << "fine detail at 2: " << detail << ", at 1: " << panelpicture::fineDetail (atOne);
    EXPECT_GT (panelpicture::meanDifference (atTwo, enlarged), 0.5 * detail);
    std::cout << "fine detail: at 2 " << detail << ", at 1 " << panelpicture::fineDetail (atOne)
              << "; picture at 2 halved against 1: " << panelpicture::meanDifference (reduced, atOne)
              << ", against 1 enlarged: " << panelpicture::meanDifference (atTwo, enlarged) << "\n";
}

TEST_F (EditorScale, AScaleChangedWhileOpenResizesTheWindow)
{
    REQUIRE_DISPLAY();
    const auto plugin = newInstance();
    qshost::EditorWindow window (*plugin, 1.25f);
    window.waitUntilPainted();
    // A host moved to another screen gives the view its new scale.
    window.getEditor().setScaleFactor (1.75f);
    const auto picture = pictureOf (window.waitUntilPainted());
    EXPECT_EQ (picture.width, 1715);
    EXPECT_EQ (picture.height, 753);
    const auto missing = panelpicture::missingParts (picture, 1.75);
    EXPECT_TRUE (missing.empty()) << "missing from the picture:" << listed (missing);
}
TEST_F (EditorScale, TheHostsScaleWinsOverTheDesktopsOneIncluded)
{
    REQUIRE_DISPLAY();
    if (const auto desktop = desktopfixture::desktopSettingsOnTheDisplay(); ! desktop.empty())
        GTEST_SKIP() << "the display has " << desktop << " of its own: run under tools/virtual-display.sh";
    // The desktop says 150 %; the framework's hosting gives every view its scale, 1 unless told
    // otherwise, as a host on an unscaled screen would.
    const desktopfixture::ScopedResourceDatabase database ("Xft.dpi:\t144\n");
    const auto plugin = newInstance();
    for (const auto& [scale, width, height] : { std::tuple { 1.0f, 980, 430 }, std::tuple { 1.25f, 1225, 538 } })
    {
        qshost::EditorWindow window (*plugin, scale);
        const auto picture = pictureOf (window.waitUntilPainted());
        EXPECT_EQ (picture.width, width) << "host scale " << scale;
        EXPECT_EQ (picture.height, height) << "host scale " << scale;
    }
}
} // namespace
