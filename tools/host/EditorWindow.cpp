#include "EditorWindow.h"

#include "HostError.h"

#include "HeadlessX11.h"
#include "WindowCapture.h"

#include <cstring>

namespace juce::detail
{
// One step of JUCE's message loop on Linux (defined in its messaging code). Modal loops are
// compiled out of the host, so there is no runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace qshost
{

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

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, milliseconds));
    do
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

namespace
{
bool showsMoreThanOneColour (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return true;
    return false;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

EditorWindow::EditorWindow (HostedPlugin& plugin, std::optional<float> scale)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        throw HostError ("the editor must be opened on JUCE's message thread");
    if (! hasDisplay())
        throw HostError ("no display to open the plug-in's editor on (set DISPLAY, or run under xvfb-run)");

    editor.reset (plugin.getInstance().createEditorIfNeeded());
    if (editor == nullptr)
        throw HostError ("the plug-in has no editor");

    // The framework's hosting window passes its scale factor on as the view's content scale.
    if (scale)
        editor->setScaleFactor (*scale);

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    if (editor->getPeer() == nullptr)
    {
        editor.reset();
        throw HostError ("the editor's window could not be created");
    }
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
    {
        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
    }
    // Messages already queued for the window find nobody now; let them go.
    pumpMessages (5);
}

juce::Image EditorWindow::capture() const
{
    auto* peer = editor->getPeer();
    if (peer == nullptr)
        throw HostError ("the editor has no window");

    x11capture::Pixels pixels;
    const auto error = x11capture::readWindow (reinterpret_cast<unsigned long> (peer->getNativeHandle()), pixels);
    if (! error.empty())
        throw HostError ("cannot read the editor's window: " + error);

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) (y * pixels.width + x)]));
    return image;
}

juce::Image EditorWindow::waitUntilPainted (int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);
    juce::Image previous;
    for (;;)
    {
        pumpMessages (100);
        auto image = capture();
        if (image.getBounds() == getBounds() && showsMoreThanOneColour (image) && samePixels (image, previous))
            return image;
        if (juce::Time::getMillisecondCounter() > deadline)
            throw HostError ("the editor did not finish painting within " + std::to_string (timeoutMilliseconds) + " ms");
        previous = image;
    }
}

juce::Image screenshotEditor (HostedPlugin& plugin, int timeoutMilliseconds, std::optional<float> scale)
{
    EditorWindow window (plugin, scale);
    return window.waitUntilPainted (timeoutMilliseconds);
}

} // namespace qshost
