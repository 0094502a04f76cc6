// The editor window's X parts: the headless server's workarounds, and the window's pixels read back
// from the X server.

#include "EditorWindow.h"

#include "HostError.h"

#include "HeadlessX11.h"
#include "WindowCapture.h"

namespace qshost
{

// The workaround call reports through an int, and any nonzero value counts as a prepared display.
bool prepareHeadlessDisplay()
{
    return installHeadlessX11Workarounds() != 0;
}

void reportIgnoredDisplayErrors (bool report)
{
    setHeadlessX11ErrorReporting (report ? 1 : 0);
}

void closeHeadlessDisplay()
{
    removeHeadlessX11Workarounds();
}

void requireDisplay()
{
    if (! hasDisplay())
        throw HostError ("no display to open the plug-in's editor on (set DISPLAY, or run under xvfb-run)");
}

const char* displayRequirement() noexcept
{
    return "Needs an X display (under xvfb-run, for example).";
}

juce::Image EditorWindow::capture() const
{
    auto* peer = editor->getPeer();
    if (peer == nullptr)
        throw HostError ("the editor has no window");

    x11capture::Pixels pixels;
    // JUCE hands out the native handle as a pointer, but on X it carries the window's ID, so it is
    // converted to a number and never dereferenced.
    const auto error = x11capture::readWindow (reinterpret_cast<unsigned long> (peer->getNativeHandle()), pixels);
    if (! error.empty())
        throw HostError ("cannot read the editor's window: " + error);

    // The image is created uncleared because the loop below writes every pixel of it.
    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    // The pixels lie row by row without padding: in a window 400 wide, x = 3, y = 2 reads element
    // 2 * 400 + 3 = 803.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));
    return image;
}

} // namespace qshost
