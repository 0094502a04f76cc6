#include "ScopedDesktopSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace desktopfixture
{
namespace
{
::Display* asDisplay (void* display)
{
    return static_cast<::Display*> (display);
}
} // namespace

std::string desktopSettingsOnTheDisplay()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};
    std::string found;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, DefaultRootWindow (d), XA_RESOURCE_MANAGER, 0, 0, False, AnyPropertyType, &type, &format, &items,
                            &left, &data) == Success && type != None)
        found += "a resource database (RESOURCE_MANAGER)";
    if (data != nullptr)
        XFree (data);
    if (XGetSelectionOwner (d, XInternAtom (d, "_XSETTINGS_S0", False)) != None)
        found += std::string (found.empty() ? "" : " and ") + "an XSETTINGS manager";
    XCloseDisplay (d);
    return found;
}

ScopedResourceDatabase::ScopedResourceDatabase (const std::string& text) : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        throw std::runtime_error ("no X display");
    auto* d = asDisplay (display);
    XChangeProperty (d, DefaultRootWindow (d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
    XSync (d, False);
}

ScopedResourceDatabase::~ScopedResourceDatabase()
{
    auto* d = asDisplay (display);
    XDeleteProperty (d, DefaultRootWindow (d), XA_RESOURCE_MANAGER);
    XCloseDisplay (d);
}

ScopedXSettings::ScopedXSettings (const std::vector<std::pair<std::string, std::int32_t>>& settings)
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        throw std::runtime_error ("no X display");
    auto* d = asDisplay (display);
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);

    // The settings in the manager's byte order (here the least significant byte first): the order,
    // three bytes of padding, a serial, the number of settings; then each: its type (0, a whole
    // number), a byte of padding, its name's length, the name padded to four bytes, the serial of
    // its last change and its value.
    std::vector<unsigned char> bytes;
    const auto card32 = [&bytes] (std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<unsigned char> (value >> shift));
    };
    bytes = { 0, 0, 0, 0 };
    card32 (1);
    card32 (static_cast<std::uint32_t> (settings.size()));
    for (const auto& [name, value] : settings)
    {
        bytes.push_back (0);
        bytes.push_back (0);
        bytes.push_back (static_cast<unsigned char> (name.size()));
        bytes.push_back (static_cast<unsigned char> (name.size() >> 8));
        bytes.insert (bytes.end(), name.begin(), name.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
        card32 (1);
        card32 (static_cast<std::uint32_t> (value));
    }
    const auto settingsAtom = XInternAtom (d, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (d, window, settingsAtom, settingsAtom, 8, PropModeReplace, bytes.data(), (int) bytes.size());
    XSetSelectionOwner (d, XInternAtom (d, "_XSETTINGS_S0", False), window, CurrentTime);
    XSync (d, False);
}

ScopedXSettings::~ScopedXSettings()
{
    auto* d = asDisplay (display);
    XDestroyWindow (d, window); // the selection goes with its owner's window
    XCloseDisplay (d);
}
} // namespace desktopfixture
