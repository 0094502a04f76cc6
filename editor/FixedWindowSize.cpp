// The framework's X11 window code is reachable only with the X headers, which this file alone
// includes: their macros clash with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/FixedWindowSize.h"

void stateFixedWindowSize (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    // For a window the user may not resize, the framework states its present size as both the
    // smallest and the largest; it does so by itself only when the window's size changes, and an
    // embedded editor's window is made at its final size.
    juce::XWindowSystem::getInstance()->updateConstraints (
        static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));
#else
    juce::ignoreUnused (component);
#endif
}
