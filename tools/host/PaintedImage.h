#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qshost
{

// What a host reading a plug-in's window back from the screen needs to tell that the plug-in has
// painted: its window shows more than one colour, and two reads a moment apart are the same.

/** True when the image has at least two different pixels. */
bool showsMoreThanOneColour (const juce::Image& image);

/** True when both images are valid, of the same size, and equal pixel for pixel. */
bool samePixels (const juce::Image& a, const juce::Image& b);

} // namespace qshost
