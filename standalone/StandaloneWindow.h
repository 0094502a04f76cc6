#pragma once

// The standalone app's window: the framework's standalone window with the editor's size among its
// options (follow the desktop, or 100, 125, 150, 175 or 200 %), kept with the app's settings as
// "editorScale" ("desktop" or the scale). The panel is shown at the chosen size, or else at the
// desktop's scale, which the app also takes from GDK_SCALE (editor/PanelScale.h has the order).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

class QuillstoneStandaloneWindow final : public juce::StandaloneFilterWindow,
                                         private juce::ComponentPeer::ScaleFactorListener
{
public:
    static constexpr const char* scaleSettingName = "editorScale";

    QuillstoneStandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                std::unique_ptr<juce::StandalonePluginHolder> holder);
    ~QuillstoneStandaloneWindow() override;

    // Shows the editor at the user's choice, or else the desktop's scale; keeps the window on
    // its screen. Again whenever the window's screen scale changes (moved to a monitor of another
    // DPI), so that a chosen size stays that size.
    void applyEditorScale();

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void choose (std::optional<double> choice);
    std::optional<double> chosenScale();
    void nativeScaleFactorChanged (double) override;
    void listenToPeer (juce::ComponentPeer* peer);

    juce::ComponentPeer* listenedPeer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillstoneStandaloneWindow)
};
