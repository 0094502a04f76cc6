// Kept apart from everything that includes JUCE: the X headers define macros (None, Bool,
// Status, ...) that clash with the framework's names.

#include "HeadlessX11.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace
{
// Keeps one X connection open for the life of the workaround and swaps Xlib's error handler for
// one that counts errors and carries on. The connection pointer doubles as the installed flag: a
// second install returns at once, and removal without an install does nothing. The handler is
// process-wide, so it also receives errors from connections opened elsewhere, and the counter and
// reporting switch are atomics because it may run on another thread.
Display* keptConnection = nullptr;
XErrorHandler previousHandler = nullptr;
std::atomic<unsigned long> ignoredErrors { 0 };
std::atomic<bool> reportErrors { true };

int reportAndIgnore (Display* display, XErrorEvent* event)
{
    ignoredErrors.fetch_add (1, std::memory_order_relaxed);
    if (! reportErrors.load (std::memory_order_relaxed))
        return 0;
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "ignored X error: %s (request %d.%d)\n", text, static_cast<int> (event->request_code),
                  static_cast<int> (event->minor_code));
    // Xlib ignores the returned value; what matters is returning at all, since the default handler
    // exits.
    return 0;
}

// The atoms a window manager would have created and that JUCE looks up without creating them.
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_CLOSE",
    "_NET_WM_MOVERESIZE",
    "_NET_FRAME_EXTENTS",
    "_MOTIF_WM_HINTS",
};
} // namespace

extern "C" int installHeadlessX11Workarounds (void)
{
    if (keptConnection != nullptr)
        return 1;

    // Has to precede the first Xlib call that opens a display.
    XInitThreads();

    keptConnection = XOpenDisplay (nullptr);
    if (keptConnection == nullptr)
        return 0;

    previousHandler = XSetErrorHandler (reportAndIgnore);

    // False means create the atom if it is missing.
    for (const char* name : windowManagerAtoms)
        XInternAtom (keptConnection, name, False);
    XSync (keptConnection, False);
    return 1;
}

extern "C" void setHeadlessX11ErrorReporting (int report)
{
    reportErrors.store (report != 0, std::memory_order_relaxed);
}

extern "C" unsigned long headlessX11IgnoredErrorCount (void)
{
    return ignoredErrors.load (std::memory_order_relaxed);
}

extern "C" void removeHeadlessX11Workarounds (void)
{
    if (keptConnection == nullptr)
        return;

    // Closed before the old handler returns, so errors still pending on this connection are
    // ignored too.
    XCloseDisplay (keptConnection);
    keptConnection = nullptr;
    XSetErrorHandler (previousHandler);
    previousHandler = nullptr;
}
