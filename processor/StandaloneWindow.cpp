/*
 * Sizes the standalone window's editor and runs the options menu. The scale is either one the user
 * picked, kept as text in the plug-in holder's settings, or the desktop's own when none is picked.
 * A pick is stored first and then applied by reading the setting back, so the menu's tick and the
 * editor's scale come from one source. The framework's own menu items are passed on to it, and the
 * scale is applied again afterwards.
 */
#include "processor/StandaloneWindow.h"

#include "editor/DesktopSettingsX11.h"
#include "editor/PanelScale.h"
#include "editor/QuillstoneAudioProcessorEditor.h"

#include <cstdlib>

namespace
{
// The framework's own options are 1 to 4; the sizes follow.
constexpr int followDesktopItem = 100;
// A size's id is 101 plus its index in offeredChoices, so index 0 gives 101; the menu callback
// subtracts this base again.
constexpr int firstSizeItem = 101;

panelScale::DesktopScale desktopScale()
{
    auto settings = readDesktopSettingsFromX11();
    if (const char* gdkScale = std::getenv ("GDK_SCALE"))
        settings.gdkScale = gdkScale;
    return panelScale::desktopScale (settings);
}

juce::String percent (double scale)
{
    return juce::String (juce::roundToInt (scale * 100.0)) + " %";
}
} // namespace

QuillstoneStandaloneWindow::QuillstoneStandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                                        std::unique_ptr<juce::StandalonePluginHolder> holder)
    : juce::StandaloneFilterWindow (title, backgroundColour, std::move (holder))
{
}

// An empty result means follow the desktop, which is also the answer when there is no settings
// object.
std::optional<double> QuillstoneStandaloneWindow::chosenScale()
{
    auto* settings = pluginHolder->settings.get();
    if (settings == nullptr)
        return std::nullopt;
    return panelScale::parseChoice (settings->getValue (scaleSettingName, "desktop").toStdString());
}

void QuillstoneStandaloneWindow::applyEditorScale()
{
    auto* processor = getAudioProcessor();
    auto* editor = processor != nullptr ? dynamic_cast<QuillstoneAudioProcessorEditor*> (processor->getActiveEditor()) : nullptr;
    if (editor == nullptr)
        return;

    const auto choice = chosenScale();
    const auto scale = choice ? *choice : desktopScale().scale;
    // The framework scales the whole window by what it made of the desktop (a whole number on
    // X11); the panel makes up the rest.
    const auto* peer = getPeer();
    // There is no peer until the window is on the desktop, and 1.0 then stands for no scaling by
    // the framework.
    editor->showAtScale (scale, peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);

    // A window grown past its screen's edge moves back onto it.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds()))
    {
        const auto area = display->userArea;
        const auto bounds = getBounds();
        // The inner jmax keeps the upper limit from falling below the lower one. On an area from 0
        // to 1920, a window 2200 wide would give -280; the limit becomes 0 and the left edge stays
        // visible.
        setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()),
                            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
    }
}

void QuillstoneStandaloneWindow::choose (std::optional<double> choice)
{
    // Must come before applyEditorScale, which reads the stored value; with no settings object the
    // pick is dropped and the desktop is followed.
    if (auto* settings = pluginHolder->settings.get())
        settings->setValue (scaleSettingName, juce::String (panelScale::choiceText (choice)));
    applyEditorScale();
}

void QuillstoneStandaloneWindow::buttonClicked (juce::Button*)
{
    // The framework's options, then the editor's size.
    juce::PopupMenu sizes;
    const auto choice = chosenScale();
    sizes.addItem (followDesktopItem, "Follow the desktop (" + percent (desktopScale().scale) + ")", true, ! choice.has_value());
    for (size_t i = 0; i < std::size (panelScale::offeredChoices); ++i)
    {
        const auto offered = panelScale::offeredChoices[i];
        // The stored choice has been through text, so an exact comparison could miss its tick.
        sizes.addItem (firstSizeItem + static_cast<int> (i), percent (offered), true,
                       choice.has_value() && juce::approximatelyEqual (*choice, offered));
    }

    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));
    menu.addSeparator();
    menu.addSubMenu ("Editor size", sizes);

    // The menu returns at once and the window may be deleted before an item is picked; the pointer
    // is then null. A result of 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<QuillstoneStandaloneWindow> (this)] (int result)
    {
        auto* window = safe.getComponent();
        if (window == nullptr || result == 0)
            return;
        if (result == followDesktopItem)
            window->choose (std::nullopt);
        else if (result >= firstSizeItem && result < firstSizeItem + static_cast<int> (std::size (panelScale::offeredChoices)))
            window->choose (panelScale::offeredChoices[static_cast<size_t> (result - firstSizeItem)]);
        else
        {
            window->handleMenuResult (result);
            // Resetting makes a new editor, which starts at 1.
            window->applyEditorScale();
        }
    });
}
