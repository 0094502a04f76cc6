#include "standalone/StandaloneWindow.h"

#include "editor/PanelScale.h"
#include "editor/QuillstoneAudioProcessorEditor.h"
#include "standalone/Platform.h"

namespace
{
// The framework's own options are 1 to 4; the sizes follow.
constexpr int followDesktopItem = 100;
constexpr int firstSizeItem = 101;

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

QuillstoneStandaloneWindow::~QuillstoneStandaloneWindow()
{
    listenToPeer (nullptr);
}

void QuillstoneStandaloneWindow::listenToPeer (juce::ComponentPeer* peer)
{
    if (peer == listenedPeer)
        return;
    if (listenedPeer != nullptr && juce::ComponentPeer::isValidPeer (listenedPeer))
        listenedPeer->removeScaleFactorListener (this);
    listenedPeer = peer;
    if (listenedPeer != nullptr)
        listenedPeer->addScaleFactorListener (this);
}

void QuillstoneStandaloneWindow::nativeScaleFactorChanged (double)
{
    // Not while the peer is telling its listeners: the scale is applied once it has finished.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<QuillstoneStandaloneWindow> (this)]
    {
        if (auto* window = safe.getComponent())
            window->applyEditorScale();
    });
}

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
    const auto scale = panelScale::settled (choice ? *choice : standalonePlatform::desktopScale (this).scale);
    // The framework draws every window at what it made of the desktop (on X11 a whole number, on
    // Windows the monitor's DPI) times the app's global scale. The global scale makes up the rest,
    // so that the window's own parts (its title bar, the Options button, the bar that says the
    // input is muted) and the menus and dialogs it opens are drawn at the panel's scale too.
    auto* peer = getPeer();
    listenToPeer (peer);
    const auto platform = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
    const auto global = platform > 0.0 ? scale / platform : 1.0;
    juce::Desktop::getInstance().setGlobalScaleFactor (static_cast<float> (global));
    // A new global scale first fits the window to its native window's old size in pixels, which
    // squeezes the editor; it takes its own size again, and the window grows around it.
    editor->setSize (panelScale::panelWidth, panelScale::panelHeight);
    editor->showAtScale (scale, platform * static_cast<double> (static_cast<float> (global)));

    // A window grown past its screen's edge moves back onto it.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds()))
    {
        const auto area = display->userArea;
        const auto bounds = getBounds();
        setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()),
                            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
    }
}

void QuillstoneStandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    // After a new global scale the window grows once its editor has its size again, later than
    // the native window did: what it had not painted yet is painted now.
    repaint();
}

void QuillstoneStandaloneWindow::choose (std::optional<double> choice)
{
    if (auto* settings = pluginHolder->settings.get())
        settings->setValue (scaleSettingName, juce::String (panelScale::choiceText (choice)));
    applyEditorScale();
}

void QuillstoneStandaloneWindow::buttonClicked (juce::Button*)
{
    // The framework's options, then the editor's size.
    juce::PopupMenu sizes;
    const auto choice = chosenScale();
    sizes.addItem (followDesktopItem, "Follow the desktop (" + percent (standalonePlatform::desktopScale (this).scale) + ")", true, ! choice.has_value());
    for (size_t i = 0; i < std::size (panelScale::offeredChoices); ++i)
    {
        const auto offered = panelScale::offeredChoices[i];
        sizes.addItem (firstSizeItem + static_cast<int> (i), percent (offered), true,
                       choice.has_value() && juce::approximatelyEqual (*choice, offered));
    }

    juce::PopupMenu menu;
    if (pluginHolder->deviceManager.getCurrentAudioDevice() == nullptr)
        menu.addSectionHeader ("No audio device: choose one here");
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));
    menu.addSeparator();
    menu.addSubMenu ("Editor size", sizes);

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
