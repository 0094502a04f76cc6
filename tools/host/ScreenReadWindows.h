#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qshost
{

/** What the screen shows of a window's client area (an HWND), read back from the screen as a
    fully opaque ARGB image. Throws HostError when the window is empty, reaches past the screen's
    edges (which read back black) or the screen cannot be read. Windows only. */
juce::Image readWindowFromScreen (void* nativeWindow);

} // namespace qshost
