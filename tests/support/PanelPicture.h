#pragma once

// Judging a picture of the editor's panel read back from a window, at any scale: whether the whole
// panel is in it (its four corner screws and the plate's four edges, where the scale puts them), and
// how two pictures at different scales compare. Framework-free: the tests of every format share it.

#include "WindowCapture.h"

#include <string>
#include <vector>

namespace panelpicture
{
using Picture = x11capture::Pixels;

// What of the panel is missing or out of place in a picture drawn at the scale (empty when the
// whole panel is there): the dark window around the plate at the four corners, the gold of each
// corner screw about its centre, and the plate's light edge on each side.
std::vector<std::string> missingParts (const Picture& picture, double scale);

// The picture at half its size, each pixel the mean of a square of four.
Picture halved (const Picture& picture);

// The picture at twice its size, each pixel repeated in a square of four: what drawing at one
// scale and enlarging would show at twice that scale.
Picture doubled (const Picture& picture);

// The mean over all pixels and colour channels of the absolute difference, 0 to 255; the pictures
// must be of one size.
double meanDifference (const Picture& a, const Picture& b);

// The detail finer than two pixels: the mean difference between the picture and the same picture
// halved and doubled again. A picture enlarged from half its size has none.
double fineDetail (const Picture& picture);
} // namespace panelpicture
