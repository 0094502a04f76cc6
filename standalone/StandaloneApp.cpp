// The standalone application (`quillstone` on Linux, Quillstone.exe on Windows): JUCE's standalone
// plug-in window (drawn at the panel's scale, with the editor's size among its options,
// standalone/StandaloneWindow.h) and audio device handling around the processor, with two
// additions: a request to quit from outside the window (SIGTERM and SIGINT on Linux) quits through
// the application like closing the window does, so the window closes, the plug-in state and the
// audio settings are saved and the program exits with status 0; and a settings file the
// framework's reader cannot be trusted with is moved aside before it is read
// (standalone/SettingsFileCheck.h). What differs by system is in standalone/Platform.h.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "standalone/Platform.h"
#include "standalone/SettingsFileCheck.h"
#include "standalone/StandaloneWindow.h"

#include <iostream>

namespace
{
class QuillstoneStandaloneApp final : public juce::JUCEApplication
{
public:
    QuillstoneStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = standalonePlatform::settingsFolderName();
        options.osxLibrarySubFolder = "Application Support";

        const auto file = options.getDefaultFile();
        if (const auto setAside = settingsFile::setAsideIfUnreadable (file))
        {
            std::cerr << settingsFile::describe (file, *setAside) << std::endl;
            if (setAside->movedTo == juce::File())
            {
                // The file stays where it is, unread and unchanged: the settings live in a folder
                // that does not exist and are never saved.
                options.folderName = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getNonexistentChildFile ("quillstone-unsaved-settings", {}, false)
                                         .getFullPathName();
                options.doNotSave = true;
            }
        }
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        standalonePlatform::watchQuitRequests ([this] { systemRequestedQuit(); });

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // No display: the processor still runs with the audio device, without a window.
            pluginHolder = createPluginHolder();
            sayWhenThereIsNoSound (*pluginHolder);
            return;
        }

        mainWindow = std::make_unique<QuillstoneStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            createPluginHolder());
        mainWindow->applyEditorScale();
        mainWindow->setVisible (true);
        sayWhenThereIsNoSound (*mainWindow->pluginHolder);
    }

    void shutdown() override
    {
        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        // From here on a request to quit ends the program at once: the state is already saved.
        standalonePlatform::stopWatchingQuitRequests();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Dialogs (the audio settings) close first; ask again once they have gone.
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    // Without a sound card (or a JACK server, or any device Windows offers) the app still starts,
    // with its window and the plug-in, and plays nothing until a device is chosen. The window's
    // options say so too (standalone/StandaloneWindow.cpp).
    static void sayWhenThereIsNoSound (juce::StandalonePluginHolder& holder)
    {
        if (holder.deviceManager.getCurrentAudioDevice() == nullptr)
            std::cerr << "quillstone: no audio device could be opened; the window works without one: "
                         "choose a device in Options, Audio/MIDI Settings" << std::endl;
    }

    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(),
                                                               false,
                                                               juce::String{},
                                                               nullptr,
                                                               juce::Array<juce::StandalonePluginHolder::PluginInOuts>{},
                                                               false);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<QuillstoneStandaloneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuillstoneStandaloneApp();
}
