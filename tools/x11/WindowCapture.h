#pragma once

/* Reads back what an X window shows, for a program that opened it with JUCE and wants its pixels
   (a plug-in's editor paints into windows of its own, embedded in the host's, which a component
   snapshot in the host cannot see). Kept free of X's headers: their macros clash with JUCE. */

#include <cstdint>
#include <string>
#include <vector>

namespace x11capture
{
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // row by row, 0xAARRGGBB, alpha always 0xff
};

/* Reads the window's pixels, with those of its mapped descendants drawn over them in stacking
   order (each read from its own window, so that descendants of another depth come out right).
   The window is an X Window ID; the read uses a connection of its own to the default display.
   Returns an empty string on success, otherwise what went wrong. */
std::string readWindow (unsigned long window, Pixels& result);
} // namespace x11capture
