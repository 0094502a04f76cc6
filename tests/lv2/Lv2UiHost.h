#pragma once
// The plug-in's LV2 UI as an X11 host embeds it: found through lilv, instantiated with instance
// access to an Lv2Instance, a parent window of the host's own, the resize feature, and, when the
// host has one, ui:scaleFactor among its options; later scales go through the UI's options
// interface, and the UI's idle interface runs its events. The window's size and pixels are read
// back from the X server. One thread only, the one that made the UI.

#include "Lv2Host.h"
#include "WindowCapture.h"

#include <lv2/ui/ui.h>

#include <functional>
#include <optional>
#include <utility>

namespace lv2host
{
/** The default screen's size on the X display; zero without one. The X server gives no pixels of a
    window that reaches past it. */
std::pair<int, int> screenSize();

class Lv2Ui
{
public:
    /** Throws std::runtime_error without an X display or when the UI cannot be made. */
    Lv2Ui (Lv2World& world, Lv2Instance& instance, std::optional<float> scaleFactor);
    ~Lv2Ui();

    /** Runs the UI's idle interface until the condition holds; false if it did not within the time. */
    bool idleUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

    /** Gives the UI a new ui:scaleFactor through its options interface; false if it has none. */
    bool setScaleFactor (float scale);

    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& other) const noexcept { return width == other.width && height == other.height; }
    };
    /** The UI's own window as the X server has it. */
    Size windowSize() const;
    /** The last size the UI asked the host for through ui:resize. */
    std::optional<Size> requestedSize() const noexcept { return requested; }

    /** What the UI's window shows; throws std::runtime_error when it cannot be read. */
    x11capture::Pixels capture() const;
    /** Idles until the window has the size and two reads 100 ms apart agree and show more than
        one colour; throws std::runtime_error after the time. */
    x11capture::Pixels waitUntilPainted (Size size, int timeoutMilliseconds = 10000);

    Lv2Ui (const Lv2Ui&) = delete;
    Lv2Ui& operator= (const Lv2Ui&) = delete;

private:
    void idle();

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2_Options_Interface* optionsInterface = nullptr;
    void* display = nullptr; // the host's own connection (Display*)
    unsigned long parent = 0, widget = 0;
    LV2UI_Resize resizeData {}; // the UI keeps the feature's data and asks through it later
    std::optional<Size> requested;
    float scale = 1.0f;
    std::uint32_t scaleFactorUrid = 0, floatUrid = 0;
};
} // namespace lv2host
