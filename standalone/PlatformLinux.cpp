/*
 * Turns SIGTERM and SIGINT into a callback on the message loop, and supplies the Linux settings
 * folder, rename and desktop scale. The handler, the pipe and the stored callback are shared by
 * the watch and stop functions, and an open pipe marks watching as active.
 */
#include "standalone/Platform.h"

#include "editor/DesktopSettings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace standalonePlatform
{
juce::String settingsFolderName()
{
    return "~/.config";
}

namespace
{
// A signal handler may do next to nothing: it writes the signal's number into a pipe, and the
// message loop, which watches the pipe's other end, passes the request on.
int quitPipe[2] { -1, -1 };
std::function<void()> quitRequested;

extern "C" void onQuitSignal (int signalNumber)
{
    // write may change errno, which the interrupted code may be about to check.
    const auto savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signalNumber);
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

void watchQuitRequests (std::function<void()> onQuitRequest)
{
    // While a watch is active a further call changes nothing. O_NONBLOCK keeps the handler from
    // blocking on a full pipe and ends the read loop below once the pipe is empty.
    if (quitPipe[0] >= 0 || ::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    quitRequested = std::move (onQuitRequest);
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [] (int fd)
    {
        unsigned char byte = 0;
        while (::read (fd, &byte, 1) == 1) {}
        if (quitRequested)
            quitRequested();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, nullptr);
    ::sigaction (SIGINT, &action, nullptr);
}

void stopWatchingQuitRequests()
{
    if (quitPipe[0] < 0)
        return;

    ::signal (SIGTERM, SIG_DFL);
    ::signal (SIGINT, SIG_DFL);
    // The default actions are back by now, so no new signal writes to a closed pipe.
    juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    ::close (quitPipe[0]);
    ::close (quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
    quitRequested = nullptr;
}

bool renameInPlace (const juce::File& from, const juce::File& to)
{
    // rename replaces an existing target, so the caller must pass a free name.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

panelScale::DesktopScale desktopScale (const juce::Component* window)
{
    auto settings = readDesktopSettings (window);
    if (const char* gdkScale = std::getenv ("GDK_SCALE"))
        settings.gdkScale = gdkScale;
    return panelScale::desktopScale (settings);
}
} // namespace standalonePlatform
