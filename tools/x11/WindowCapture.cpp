// Kept apart from everything that includes JUCE: the X headers define macros (None, Bool,
// Status, ...) that clash with the framework's names.

#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace x11capture
{
namespace
{
// Copies a window's pixels by walking its tree from the top window down. readWindow opens a
// connection, sizes the result to the top window and hands it to readTree, which has readOne paint
// the window itself and then recurses into its children, so later windows overwrite earlier ones.
// Offsets passed down the recursion place each window relative to the top window's content, and
// readOne clips to the result. A failed image read stops the walk and discards the result, whereas
// a window that has vanished or is unmapped is skipped. This deleter closes the connection on
// every return path.
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

// Counts the zero bits below the mask's lowest set bit: 0xff00 gives 8. A zero mask gives 0
// instead of looping forever.
int lowestSetBit (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One colour channel of an X pixel, scaled to 8 bits.
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // Adding half the maximum rounds to nearest. With mask 0xf800 the shift is 11 and the maximum
    // 31, so a value of 16 becomes (16 * 255 + 15) / 31 = 132.
    const auto shift = lowestSetBit (mask);
    const auto maximum = mask >> shift;
    const auto value = (pixel & mask) >> shift;
    return static_cast<std::uint32_t> ((value * 255ul + maximum / 2) / maximum);
}

// Reads the window (a rectangle of it, clipped to the result at the given offset) into the result.
bool readOne (Display* display, Window window, const XWindowAttributes& attributes, int offsetX, int offsetY,
              Pixels& result, std::string& error)
{
    // An input-only window has no pixels and asking for its image is an X error, so it counts as
    // success with nothing drawn.
    if (attributes.c_class != InputOutput || attributes.map_state != IsViewable)
        return true;

    // The bounds are in the window's own coordinates. With offsetX -10, a window 200 wide and a
    // result 100 wide, left is 10 and right is 110, which fills result columns 0 to 99.
    const int left = offsetX < 0 ? -offsetX : 0;
    const int top = offsetY < 0 ? -offsetY : 0;
    const int right = std::min (attributes.width, result.width - offsetX);
    const int bottom = std::min (attributes.height, result.height - offsetY);
    if (right <= left || bottom <= top)
        return true;

    XImage* image = XGetImage (display, window, left, top, static_cast<unsigned> (right - left),
                               static_cast<unsigned> (bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "the X server returned no image of window " + std::to_string (window);
        return false;
    }

    const auto* visual = attributes.visual;
    // A mask the image leaves at zero is taken from the window's visual.
    const auto redMask = image->red_mask != 0 ? image->red_mask : visual->red_mask;
    const auto greenMask = image->green_mask != 0 ? image->green_mask : visual->green_mask;
    const auto blueMask = image->blue_mask != 0 ? image->blue_mask : visual->blue_mask;

    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            // The image starts at left, top, so its coordinates are relative to that corner.
            const auto pixel = XGetPixel (image, x - left, y - top);
            result.argb[static_cast<std::size_t> ((y + offsetY) * result.width + x + offsetX)] =
                0xff000000u | (channel (pixel, redMask) << 16) | (channel (pixel, greenMask) << 8) | channel (pixel, blueMask);
        }
    XDestroyImage (image);
    return true;
}

bool readTree (Display* display, Window window, int offsetX, int offsetY, Pixels& result, std::string& error)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return true; // gone meanwhile: nothing to draw
    if (attributes.map_state != IsViewable)
        return true;
    if (! readOne (display, window, attributes, offsetX, offsetY, result, error))
        return false;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return true;

    bool ok = true;
    // XQueryTree lists the children bottom to top: later ones are drawn over earlier ones.
    for (unsigned int i = 0; i < count && ok; ++i)
    {
        XWindowAttributes childAttributes {};
        if (XGetWindowAttributes (display, children[i], &childAttributes) == 0)
            continue;
        // A child's x and y locate the outer corner of its border, while its pixels start inside
        // it. From offset 20, x 5 and border 1 give 26.
        ok = readTree (display, children[i], offsetX + childAttributes.x + childAttributes.border_width,
                       offsetY + childAttributes.y + childAttributes.border_width, result, error);
    }
    // Reached after a failed child as well, since the loop ends through ok and does not return;
    // Xlib allocated the list.
    if (children != nullptr)
        XFree (children);
    return ok;
}
} // namespace

std::string readWindow (unsigned long window, Pixels& result)
{
    // Cleared first, so an early error return leaves no pixels from a previous read.
    result = {};
    const std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));
    if (display == nullptr)
        return "cannot open the X display";

    // Whatever the window's owners have sent must have reached the server.
    XSync (display.get(), False);

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), static_cast<Window> (window), &attributes) == 0)
        return "no X window " + std::to_string (window);
    if (attributes.map_state != IsViewable)
        return "the X window " + std::to_string (window) + " is not viewable";

    result.width = attributes.width;
    result.height = attributes.height;
    // Starts as opaque black, which stays wherever no window is read.
    result.argb.assign (static_cast<std::size_t> (result.width) * static_cast<std::size_t> (result.height), 0xff000000u);

    std::string error;
    if (! readTree (display.get(), static_cast<Window> (window), 0, 0, result, error))
    {
        result = {};
        return error;
    }
    return {};
}
} // namespace x11capture
