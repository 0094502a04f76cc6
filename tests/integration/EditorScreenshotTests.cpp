// The plug-in's editor, opened through the VST3 interface in a window of the host, read back
// from the X server.

#include "IntegrationSupport.h"

#include "EditorWindow.h"

namespace
{
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on. The caller supplies the closing
// semicolon.
#define REQUIRE_DISPLAY()                                                                               \
    if (! qshost::hasDisplay())                                                                         \
    GTEST_SKIP() << "no X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\""

// The largest difference among red, green and blue, with alpha ignored. For (17, 19, 21) and (19,
// 19, 18) the differences are 2, 0 and 3, so the result is 3.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

class EditorScreenshot : public integration::BundleTest
{
};

TEST_F (EditorScreenshot, ShowsTheEditorAsThePlugInPaintsIt)
{
    REQUIRE_DISPLAY();
    const auto plugin = newInstance();
    const auto image = qshost::screenshotEditor (*plugin);

    // The size is asserted first because the sample points below are fixed pixel positions that
    // only make sense in a picture of 980 by 430.
    ASSERT_EQ (image.getWidth(), 980);
    ASSERT_EQ (image.getHeight(), 430);

    struct Expected
    {
        int x, y;
        juce::Colour colour;
        const char* what;
    };
    const Expected expected[] {
        { 4, 4, juce::Colour (0xff111315), "outer background" },
        { 975, 425, juce::Colour (0xff111315), "outer background, far corner" },
        { 40, 320, juce::Colour (0xffd5d0bd), "cream face of the first section panel" },
    };
    for (const auto& e : expected)
    {
        const auto actual = image.getPixelAt (e.x, e.y);
        EXPECT_LE (channelDistance (actual, e.colour), 3)
            << e.what << " at (" << e.x << ", " << e.y << ") is " << actual.toDisplayString (true)
            << ", expected " << e.colour.toDisplayString (true);
    }

    // The screw centred at (34, 34), 18 across, is shaded gold (warm, never grey or cream) on
    // either side of its slot.
    for (const auto point : { juce::Point<int> (30, 30), juce::Point<int> (38, 38), juce::Point<int> (34, 29), juce::Point<int> (30, 37) })
    {
        const auto screw = image.getPixelAt (point.x, point.y);
        // The margin of 40 is what rules out cream: the panel colour d5d0bd has red 213 and blue
        // 189, only 24 apart, and a grey has no gap at all.
        EXPECT_GT (screw.getRed(), screw.getBlue() + 40) << "screw pixel " << point.toString() << " is " << screw.toDisplayString (true);
        EXPECT_GE (screw.getRed(), screw.getGreen()) << "screw pixel " << point.toString() << " is " << screw.toDisplayString (true);
    }

    // Closing the window left nothing behind on the desktop.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

// Three pictures of one instance are compared, with the editor opened anew for each. The last can
// equal the first only if highBoost starts out at 0, so a different default would break this test.
TEST_F (EditorScreenshot, FollowsTheParametersAndSurvivesReopening)
{
    REQUIRE_DISPLAY();
    const auto plugin = newInstance();
    const auto first = qshost::screenshotEditor (*plugin);

    // A knob turned to its end draws differently; the same settings draw the same picture again.
    plugin->setParameter ("highBoost", "10");
    const auto turned = qshost::screenshotEditor (*plugin);
    plugin->setParameter ("highBoost", "0");
    const auto back = qshost::screenshotEditor (*plugin);

    // The loops below read all three pictures at the same coordinates, using the size of the
    // first, so the sizes must agree before any pixel is compared.
    ASSERT_EQ (turned.getBounds(), first.getBounds());
    ASSERT_EQ (back.getBounds(), first.getBounds());
    int changed = 0, differsFromFirst = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            changed += first.getPixelAt (x, y) != turned.getPixelAt (x, y) ? 1 : 0;
            // This comparison has no tolerance: a single pixel that differs in the slightest fails
            // the test.
            differsFromFirst += first.getPixelAt (x, y) != back.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_GT (changed, 50) << "turning a knob changed no pixels";
    EXPECT_EQ (differsFromFirst, 0) << "the same settings gave another picture";
}

TEST (EditorScreenshotWithoutEditor, WithoutADisplayOpeningFailsCleanly)
{
    // The condition is the reverse of REQUIRE_DISPLAY, so this test runs just where the two above
    // are skipped.
    if (qshost::hasDisplay())
        GTEST_SKIP() << "a display exists; the error path needs none";
    // Without the fixture, the test loads the module itself. It is declared before the instance
    // because locals are destroyed in reverse order, so the instance goes first.
    const qshost::PluginModule module (integration::builtBundle());
    const auto plugin = module.createInstance();
    EXPECT_THROW (qshost::screenshotEditor (*plugin), qshost::HostError);
}
} // namespace
