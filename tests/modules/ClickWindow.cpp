// click-window TITLE X Y: clicks with the first mouse button at (X, Y) in the top-level window with
// the given title, as a user would. The standalone app's window draws its own title bar (there is no
// window manager's close button to ask for), so closing it means clicking its close button.
// Exits 1 when there is no display or no such window.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Whether the window's title (_NET_WM_NAME or WM_NAME, of any text type: JUCE writes WM_NAME as
// UTF8_STRING, which XFetchName does not read) is the given one.
static bool hasTitle (Display* display, Window window, const char* title)
{
    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False, AnyPropertyType,
                                &type, &format, &items, &remaining, &data) != Success || data == nullptr)
            continue;
        const bool matches = format == 8 && std::strlen (title) == items && std::memcmp (data, title, items) == 0;
        XFree (data);
        if (matches)
            return true;
    }
    return false;
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: click-window TITLE X Y\n");
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "click-window: no display\n");
        return 1;
    }
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window target = 0;
    if (XQueryTree (display, root, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && target == 0; ++i)
            if (hasTitle (display, children[i], argv[1]))
                target = children[i];
        XFree (children);
    }
    if (target == 0)
    {
        std::fprintf (stderr, "click-window: no window called %s\n", argv[1]);
        XCloseDisplay (display);
        return 1;
    }
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent click {};
        click.xbutton.type = type;
        click.xbutton.window = target;
        click.xbutton.root = root;
        click.xbutton.x = std::atoi (argv[2]);
        click.xbutton.y = std::atoi (argv[3]);
        click.xbutton.button = Button1;
        click.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        click.xbutton.same_screen = True;
        click.xbutton.time = CurrentTime;
        XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &click);
    }
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
