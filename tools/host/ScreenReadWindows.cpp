// Reading a window's pixels back from the screen on Windows.
//
// The plug-in paints its own child window (with Direct2D, into a swap chain that the desktop
// composes), which neither the host's components nor a WM_PRINT of the host's window can see. What
// the screen shows at the window's place can: the window must be on the screen with nothing in
// front of it. Under Wine the screen is the X server's, read back in the same way.

#include "ScreenReadWindows.h"

#include "HostError.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace qshost
{

namespace
{
/** The screen's device context and a 32-bit top-down bitmap selected into a memory context of its
    own, released in the reverse order. */
class ScreenRead final
{
public:
    ScreenRead (int widthToRead, int heightToRead) : width (widthToRead), height (heightToRead)
    {
        screen = GetDC (nullptr);
        if (screen == nullptr)
            throw HostError ("cannot read the window: no device context for the screen");
        memory = CreateCompatibleDC (screen);

        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof (format.bmiHeader);
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height; // rows from the top down
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        if (memory != nullptr)
            bitmap = CreateDIBSection (memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr)
        {
            release();
            throw HostError ("cannot read the window: no bitmap of " + std::to_string (width) + " x "
                             + std::to_string (height) + " pixels");
        }
        previous = SelectObject (memory, bitmap);
    }

    ~ScreenRead() { release(); }

    /** Copies the screen's pixels from the given top left corner; false when the copy fails. */
    bool copyFrom (POINT topLeft)
    {
        const auto copied = BitBlt (memory, 0, 0, width, height, screen, topLeft.x, topLeft.y, SRCCOPY | CAPTUREBLT);
        GdiFlush();
        return copied != 0;
    }

    /** The pixel at (x, y) as 0xAARRGGBB, fully opaque. A 32-bit BI_RGB pixel is blue, green, red
        and an unused byte, in that order in memory: 0x00RRGGBB read as a little-endian word. */
    std::uint32_t argb (int x, int y) const noexcept
    {
        const auto pixel = static_cast<const std::uint32_t*> (bits)[(std::size_t) y * (std::size_t) width + (std::size_t) x];
        return 0xff000000u | (pixel & 0x00ffffffu);
    }

    ScreenRead (const ScreenRead&) = delete;
    ScreenRead& operator= (const ScreenRead&) = delete;

private:
    void release() noexcept
    {
        if (previous != nullptr)
            SelectObject (memory, previous);
        if (bitmap != nullptr)
            DeleteObject (bitmap);
        if (memory != nullptr)
            DeleteDC (memory);
        if (screen != nullptr)
            ReleaseDC (nullptr, screen);
        previous = nullptr;
        bitmap = nullptr;
        memory = nullptr;
        screen = nullptr;
    }

    int width = 0;
    int height = 0;
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};
} // namespace

juce::Image readWindowFromScreen (void* nativeWindow)
{
    const auto window = static_cast<HWND> (nativeWindow);
    RECT client {};
    if (! GetClientRect (window, &client))
        throw HostError ("cannot read the window: it has no client area");
    const auto width = (int) (client.right - client.left);
    const auto height = (int) (client.bottom - client.top);
    if (width <= 0 || height <= 0)
        throw HostError ("cannot read the window: it is empty");

    POINT topLeft { 0, 0 };
    ClientToScreen (window, &topLeft);

    // The screen has no pixels past its edges (they read back black), as the X server gives none:
    // a window that reaches past them cannot be read. Under Wine the screen is the one the prefix's
    // desktop was started on, which need not be this program's display.
    const auto screenLeft = GetSystemMetrics (SM_XVIRTUALSCREEN), screenTop = GetSystemMetrics (SM_YVIRTUALSCREEN);
    const auto screenWidth = GetSystemMetrics (SM_CXVIRTUALSCREEN), screenHeight = GetSystemMetrics (SM_CYVIRTUALSCREEN);
    if (topLeft.x < screenLeft || topLeft.y < screenTop || topLeft.x + width > screenLeft + screenWidth
        || topLeft.y + height > screenTop + screenHeight)
        throw HostError ("cannot read the window: its " + std::to_string (width) + " x " + std::to_string (height)
                         + " pixels at (" + std::to_string (topLeft.x) + ", " + std::to_string (topLeft.y)
                         + ") reach past the screen of " + std::to_string (screenWidth) + " x " + std::to_string (screenHeight));

    ScreenRead read (width, height);
    if (! read.copyFrom (topLeft))
        throw HostError ("cannot read the window: the screen refused the copy");

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour (x, y, juce::Colour (read.argb (x, y)));
    return image;
}

} // namespace qshost
