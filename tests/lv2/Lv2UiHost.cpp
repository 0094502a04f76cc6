/*
 * Plays the X11 host for one plug-in UI: the constructor makes a parent window on its own X
 * connection, loads the UI's binary and instantiates the UI inside that window. From then on
 * nothing happens in the UI unless the caller idles it, so both waiting methods are polling loops
 * around the idle call. Size requests from the UI arrive through the resize callback and are
 * recorded apart from the window's real size, which is asked of the X server. Failures to set up
 * or to read the window are thrown as std::runtime_error.
 */
#include "Lv2UiHost.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lv2host
{
namespace
{
::Display* asDisplay (void* display)
{
    return static_cast<::Display*> (display);
}

// Takes the first UI lilv lists and leaves the loop. The strings from lilv belong to the
// collection, so the URI is copied into uiUri before the collection is freed. A binary URI that is
// no file URI parses to null, which becomes an empty path and ends in the throw.
std::string uiBinaryOf (const LilvPlugin* plugin, std::string& uiUri)
{
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    std::string path;
    LILV_FOREACH (uis, it, uis)
    {
        const LilvUI* found = lilv_uis_get (uis, it);
        uiUri = lilv_node_as_uri (lilv_ui_get_uri (found));
        char* file = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);
        path = file != nullptr ? file : "";
        lilv_free (file);
        break;
    }
    lilv_uis_free (uis);
    if (path.empty())
        throw std::runtime_error ("the plug-in describes no UI");
    return path;
}
} // namespace

// Uses a short-lived connection of its own, so it can be asked before any Lv2Ui exists.
std::pair<int, int> screenSize()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return { 0, 0 };
    const std::pair<int, int> size { DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)) };
    XCloseDisplay (d);
    return size;
}

Lv2Ui::Lv2Ui (Lv2World& world, Lv2Instance& instance, std::optional<float> scaleFactor)
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw std::runtime_error ("no X display");
    auto* d = asDisplay (display);
    parent = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow (d, parent);
    // Waits until the server has handled the creation and mapping, because the window's id is
    // about to be handed to code that may use it over another connection.
    XSync (d, False);

    std::string uiUri;
    const auto binary = uiBinaryOf (world.plugin(), uiUri);
    library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error ("cannot open the UI's binary " + binary);
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    // The binary's descriptors are numbered from 0 and end with null. A missing entry point leaves
    // descriptor at its initial null, so both cases reach the same throw below.
    for (std::uint32_t index = 0; entry != nullptr && (descriptor = entry (index)) != nullptr; ++index)
        if (uiUri == descriptor->URI)
            break;
    if (descriptor == nullptr)
        throw std::runtime_error ("the UI's binary has no descriptor for " + uiUri);

    auto& urids = world.urids();
    scaleFactorUrid = urids.map (LV2_UI__scaleFactor);
    floatUrid = urids.map (LV2_ATOM__Float);
    // The option carries a pointer to this member, not the value. Without a factor from the caller
    // the member keeps 1.0 and no such option is offered.
    if (scaleFactor)
        scale = *scaleFactor;
    std::vector<LV2_Options_Option> options;
    if (scaleFactor)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, scaleFactorUrid, sizeof (float), floatUrid, &scale });
    // The zero key with a null value ends the list. It must be pushed before options.data() is
    // taken below, since a push may move the elements.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // The callback captures nothing, so it converts to the plain function pointer LV2 wants and
    // finds its object through the handle. The UI may call it from within instantiate, which is
    // why display and parent are set earlier. It resizes only the parent; the UI's own window is
    // left to the UI. The flush sends the request at once, as no event loop here would do it.
    resizeData = { this, [] (LV2UI_Feature_Handle handle, int width, int height) -> int
    {
        auto& self = *static_cast<Lv2Ui*> (handle);
        self.requested = Size { width, height };
        XResizeWindow (asDisplay (self.display), self.parent, (unsigned) width, (unsigned) height);
        XFlush (asDisplay (self.display));
        return 0;
    } };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance.handle() };
    // The feature's data is the window id itself cast to a pointer, not the address of a variable
    // holding it.
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resizeData };
    const LV2_Feature mapFeature { LV2_URID__map, const_cast<LV2_URID_Map*> (instance.uridMap()) };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    const LV2_Feature* features[] { &instanceAccess, &parentFeature, &resizeFeature, &mapFeature, &optionsFeature, nullptr };

    const auto bundle = std::string (lilv_node_as_uri (lilv_plugin_get_bundle_uri (world.plugin())));
    char* bundlePath = lilv_file_uri_parse (bundle.c_str(), nullptr);
    LV2UI_Widget made = nullptr;
    // The empty write function drops whatever the UI writes to ports.
    ui = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (world.plugin())), bundlePath,
                                  [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                  nullptr, &made, features);
    lilv_free (bundlePath);
    if (ui == nullptr)
        throw std::runtime_error ("the UI's instantiate returned nothing");
    // For an X11 UI the widget is a window id, used below for reading size and pixels.
    widget = reinterpret_cast<unsigned long> (made);

    // Both the function and each interface it returns may be null. Without the idle interface
    // idle() does nothing; without the options interface setScaleFactor() returns false.
    if (descriptor->extension_data != nullptr)
    {
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        optionsInterface = static_cast<const LV2_Options_Interface*> (descriptor->extension_data (LV2_OPTIONS__interface));
    }
}

// The UI is cleaned up first, while its parent window still exists and the library holding its
// code is still open.
Lv2Ui::~Lv2Ui()
{
    if (ui != nullptr)
        descriptor->cleanup (ui);
    if (display != nullptr)
    {
        XDestroyWindow (asDisplay (display), parent);
        XCloseDisplay (asDisplay (display));
    }
    // The module stays loaded: the plug-in's instance comes from the same binary.
    if (library != nullptr)
        dlclose (library);
}

void Lv2Ui::idle()
{
    if (idleInterface != nullptr)
        idleInterface->idle (ui);
}

// Idles before each check, so the condition is tested at least once even with a timeout of 0, and
// one that becomes true in the last round still counts after the deadline.
bool Lv2Ui::idleUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    for (;;)
    {
        idle();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Stores the scale first because the option points at the member. False also means that the UI
// refused the option. A resulting resize may come only during later idling.
bool Lv2Ui::setScaleFactor (float newScale)
{
    if (optionsInterface == nullptr || optionsInterface->set == nullptr)
        return false;
    scale = newScale;
    const LV2_Options_Option options[] { { LV2_OPTIONS_INSTANCE, 0, scaleFactorUrid, sizeof (float), floatUrid, &scale },
                                         { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    return optionsInterface->set (ui, options) == LV2_OPTIONS_SUCCESS;
}

// A failed query gives 0 x 0, which waitUntilPainted() treats as a size not reached yet.
Lv2Ui::Size Lv2Ui::windowSize() const
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (asDisplay (display), widget, &attributes) == 0)
        return {};
    return { attributes.width, attributes.height };
}

x11capture::Pixels Lv2Ui::capture() const
{
    x11capture::Pixels pixels;
    const auto error = x11capture::readWindow (widget, pixels);
    if (! error.empty())
        throw std::runtime_error ("cannot read the UI's window: " + error);
    return pixels;
}

// Reads the window once per round and compares with the read before. With reads plain, A, B, B it
// returns at the fourth. The first read can never match, as previous starts empty, so success
// takes at least two rounds. The deadline is looked at after a round, so the wait can overrun by
// about one.
x11capture::Pixels Lv2Ui::waitUntilPainted (Size size, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    x11capture::Pixels previous;
    for (;;)
    {
        // A condition that never holds turns idleUntil() into idling for a fixed 100 ms.
        idleUntil ([] { return false; }, 100);
        if (windowSize() == size)
        {
            auto pixels = capture();
            // The guard keeps front() off an empty picture, which then counts as not varied.
            const auto first = pixels.argb.empty() ? 0u : pixels.argb.front();
            bool varied = false;
            for (const auto p : pixels.argb)
                varied = varied || p != first;
            if (varied && pixels.width == previous.width && pixels.height == previous.height && pixels.argb == previous.argb)
                return pixels;
            previous = std::move (pixels);
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error ("the UI did not finish painting at " + std::to_string (size.width) + " x "
                                      + std::to_string (size.height) + " (its window: " + std::to_string (windowSize().width)
                                      + " x " + std::to_string (windowSize().height) + ")");
    }
}

} // namespace lv2host
