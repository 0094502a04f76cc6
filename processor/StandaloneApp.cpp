// The standalone application `quillstone`: JUCE's standalone plug-in window (with the editor's
// size among its options, processor/StandaloneWindow.h) and audio device handling around the
// processor, with two additions: SIGTERM and SIGINT quit through the
// application like closing the window does, so the window closes, the plug-in state and the audio
// settings are saved and the program exits with status 0; and a settings file the framework's
// reader cannot be trusted with is moved aside before it is read (processor/SettingsFileCheck.h).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/SettingsFileCheck.h"
#include "processor/StandaloneWindow.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A signal handler may do next to nothing: it writes the signal's number into a pipe, and the
// message loop, which watches the pipe's other end, asks the application to quit.
int quitPipe[2] { -1, -1 };

extern "C" void onQuitSignal (int signalNumber)
{
    const auto savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signalNumber);
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
    errno = savedErrno;
}

class QuillstoneStandaloneApp final : public juce::JUCEApplication
{
public:
    QuillstoneStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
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
        watchQuitSignals();

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // No display: the processor still runs with the audio device, without a window.
            pluginHolder = createPluginHolder();
            return;
        }

        mainWindow = std::make_unique<QuillstoneStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            createPluginHolder());
        mainWindow->applyEditorScale();
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        stopWatchingQuitSignals();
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
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(),
                                                               false,
                                                               juce::String{},
                                                               nullptr,
                                                               juce::Array<juce::StandalonePluginHolder::PluginInOuts>{},
                                                               false);
    }

    void watchQuitSignals()
    {
        if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd)
        {
            unsigned char byte = 0;
            while (::read (fd, &byte, 1) == 1) {}
            systemRequestedQuit();
        });

        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
        ::sigaction (SIGINT, &action, nullptr);
    }

    void stopWatchingQuitSignals()
    {
        if (quitPipe[0] < 0)
            return;

        // From here on a signal ends the program at once, as it would without the handler: the
        // state is already saved.
        ::signal (SIGTERM, SIG_DFL);
        ::signal (SIGINT, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
        ::close (quitPipe[0]);
        ::close (quitPipe[1]);
        quitPipe[0] = quitPipe[1] = -1;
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
