// The editor at the desktop's scale (Xft.dpi in the X display's resource database) and at the
// host's: the panel keeps its layout, the area it takes in the window that holds it grows, and a
// host's value that is no scale changes nothing.

#include "EditorTestSupport.h"
#include "ScopedDesktopSettings.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
std::vector<juce::Rectangle<int>> childBounds (const juce::Component& editor)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* child : editor.getChildren())
        bounds.push_back (child->getBounds());
    return bounds;
}

juce::Rectangle<int> windowArea (const juce::Component& editor)
{
    return editor.getBoundsInParent();
}

TEST (EditorScale, AtTheDesktopsScaleTheLayoutStaysAndTheWindowGrowsAndTheHostsScaleWins)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display to publish the desktop's scale on";
    if (const auto desktop = desktopfixture::desktopSettingsOnTheDisplay(); ! desktop.empty())
        GTEST_SKIP() << "the display has " << desktop << " of its own: run under tools/virtual-display.sh";
    QuillstoneAudioProcessor processor;
    const auto atOne = [&] {
        QuillstoneAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getPanelScale(), 1.0) << "the test display's own resource database sets a scale";
        return childBounds (editor);
    }();

    const desktopfixture::ScopedResourceDatabase database ("Xcursor.size:\t24\nXft.dpi:\t144\n");
    QuillstoneAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getPanelScale(), 1.5);
    EXPECT_EQ (windowArea (editor), juce::Rectangle<int> (1470, 645));
    EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (980, 430));
    EXPECT_EQ (childBounds (editor), atOne);

    // The host's scale wins over the desktop's, 1 included; what is no scale leaves it as it is.
    editor.setScaleFactor (2.0f);
    EXPECT_EQ (windowArea (editor), juce::Rectangle<int> (1960, 860));
    for (const auto noScale : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        editor.setScaleFactor (noScale);
        EXPECT_EQ (windowArea (editor), juce::Rectangle<int> (1960, 860)) << noScale;
    }
    editor.setScaleFactor (1.75f);
    EXPECT_EQ (windowArea (editor), juce::Rectangle<int> (1715, 753));
    editor.setScaleFactor (1.0f);
    EXPECT_EQ (windowArea (editor), juce::Rectangle<int> (980, 430));
    EXPECT_EQ (childBounds (editor), atOne);
}

// Run with QUILLSTONE_TEST_DESKTOP_SCALE set, on a display whose desktop says that scale, beside
// the other editor tests (tests/editor/run-at-desktop-scale.sh): they ran with the panel at it.
TEST (EditorScale, TheEditorsOfThisRunAreAtTheDesktopsScale)
{
    const char* expected = std::getenv ("QUILLSTONE_TEST_DESKTOP_SCALE");
    if (expected == nullptr)
        GTEST_SKIP() << "run by run-at-desktop-scale.sh";
    QuillstoneAudioProcessor processor;
    QuillstoneAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getPanelScale(), std::atof (expected));
    EXPECT_EQ (windowArea (editor).getWidth(), static_cast<int> (std::lround (980.0 * std::atof (expected))));
}
} // namespace
