#include "EditorWindow.h"

#include "HostError.h"
#include "PaintedImage.h"

namespace juce::detail
{
// One step of JUCE's message loop (defined in its messaging code, Linux's and Windows' alike).
// Modal loops are compiled out of the host, so there is no runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace qshost
{

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, milliseconds));
    // The queue is emptied at least once, even for zero or negative milliseconds. The short sleep
    // keeps the wait from spinning while still picking up new messages promptly.
    do
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

EditorWindow::EditorWindow (HostedPlugin& plugin, std::optional<float> scale)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        throw HostError ("the editor must be opened on JUCE's message thread");
    requireDisplay();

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
        // The window is hidden and removed while the editor still exists, and only then is the
        // editor deleted.
        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
    }
    // Messages already queued for the window find nobody now; let them go.
    pumpMessages (5);
}

juce::Image EditorWindow::waitUntilPainted (int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);
    juce::Image previous;
    for (;;)
    {
        pumpMessages (100);
        auto image = capture();
        // A finished picture has the window's size, is not one flat colour, and equals the capture
        // before it. The first round cannot succeed because previous is still null, so at least
        // two captures are needed.
        if (image.getBounds() == getBounds() && showsMoreThanOneColour (image) && samePixels (image, previous))
            return image;
        // Tested after the picture, so a good capture is returned even if it came late. Each round
        // pumps for 100 ms, so a shorter timeout always ends here after the first, as does an
        // editor that keeps animating once its time is up.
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
