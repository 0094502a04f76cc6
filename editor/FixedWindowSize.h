#pragma once

// Tells the window system that the native window holding a component, the window through which a
// host embeds the editor, has a fixed size: its size is its minimum and its maximum as well
// (WM_NORMAL_HINTS on X11). An embedding layer that sizes its own window from those hints then
// keeps the whole editor in view, instead of fitting it into a size of the host's own choosing.

#include <juce_gui_basics/juce_gui_basics.h>

void stateFixedWindowSize (juce::Component& component);
