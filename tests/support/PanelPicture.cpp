/*
 * Checks a captured panel by sampling a few pixels at places worked out from the scale, and
 * compares pictures through their colour channels. The pixel reads that judge, halve and compare
 * go through one clamped lookup that drops alpha. The panel check collects a description of each
 * failed place instead of stopping at the first. The detail measure chains the other helpers: it
 * trims to even sides, halves, doubles, and takes the mean difference from the trimmed picture.
 */
#include "PanelPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace panelpicture
{
namespace
{
struct Rgb
{
    int r, g, b;
};

// Coordinates beyond the picture read the nearest edge pixel, so callers need no bounds checks.
// The picture must have at least one pixel, as clamping to an upper bound of -1 is undefined.
Rgb at (const Picture& picture, int x, int y)
{
    x = std::clamp (x, 0, picture.width - 1);
    y = std::clamp (y, 0, picture.height - 1);
    const auto argb = picture.argb[(size_t) y * (size_t) picture.width + (size_t) x];
    return { (int) ((argb >> 16) & 0xff), (int) ((argb >> 8) & 0xff), (int) (argb & 0xff) };
}

// The largest channel rather than an average, so a strongly coloured pixel counts as light too.
int brightness (Rgb c)
{
    return std::max ({ c.r, c.g, c.b });
}

std::string where (int x, int y)
{
    return "(" + std::to_string (x) + ", " + std::to_string (y) + ")";
}

int scaled (double length, double scale)
{
    return (int) std::lround (length * scale);
}
} // namespace

std::vector<std::string> missingParts (const Picture& picture, double scale)
{
    std::vector<std::string> missing;
    const auto w = picture.width, h = picture.height;
    // The size check keeps every later index inside argb.
    if (w < 8 || h < 8 || picture.argb.size() != (size_t) w * (size_t) h)
        return { "no picture" };

    // The window's own colour, 0x111315, outside the plate at each corner.
    const Rgb window { 0x11, 0x13, 0x15 };
    for (const auto& [x, y] : { std::pair { 2, 2 }, { w - 3, 2 }, { 2, h - 3 }, { w - 3, h - 3 } })
    {
        const auto c = at (picture, x, y);
        if (std::abs (c.r - window.r) > 3 || std::abs (c.g - window.g) > 3 || std::abs (c.b - window.b) > 3)
            missing.push_back ("the dark window at the corner " + where (x, y));
    }

    // Each screw is 18 across, centred 34 in from the corners; either side of its slot it is
    // shaded gold (warm, never grey or cream).
    const auto inset = 34.0 * scale;
    for (const auto& [cx, cy] : { std::pair { inset, inset }, { w - inset, inset }, { inset, h - inset }, { w - inset, h - inset } })
        for (const auto& [dx, dy] : { std::pair { -4.0, -4.0 }, { 4.0, 4.0 }, { 0.0, -5.0 }, { -4.0, 3.0 } })
        {
            // The offsets grow with the scale: at 1.5 the first screw's centre is 51, and an
            // offset of -4 samples pixel 45.
            const auto x = (int) std::floor (cx + dx * scale), y = (int) std::floor (cy + dy * scale);
            const auto c = at (picture, x, y);
            if (! (c.r > c.b + 40 && c.r >= c.g))
            {
                missing.push_back ("the gold of the screw about " + where ((int) cx, (int) cy) + " at " + where (x, y));
                // One report per screw is enough.
                break;
            }
        }

    // The plate's light edge runs 16 in from each side: some pixel about there on each side's
    // middle line is light, and the window outside it is dark.
    const auto nearEdge = [&] (int outside, int from, int to, auto pixelAt, const char* side)
    {
        // The window's brightest channel is 0x15, so this leaves room for slight shading but not
        // for the plate's edge.
        if (brightness (pixelAt (outside)) > 0x30)
            missing.push_back (std::string ("the dark window outside the plate's ") + side + " edge");
        int lightest = 0;
        // The right and bottom sides pass their range from high to low, hence the min and max.
        for (int i = std::min (from, to); i <= std::max (from, to); ++i)
            lightest = std::max (lightest, brightness (pixelAt (i)));
        if (lightest < 0x90)
            missing.push_back (std::string ("the plate's light ") + side + " edge");
    };
    const auto lo = scaled (14.0, scale), hi = scaled (18.0, scale), out = scaled (8.0, scale);
    nearEdge (out, lo, hi, [&] (int x) { return at (picture, x, h / 2); }, "left");
    // Mirrored from the last pixel: at scale 1 and width 800, outside is 791 and the band is 781
    // to 785.
    nearEdge (w - 1 - out, w - 1 - lo, w - 1 - hi, [&] (int x) { return at (picture, x, h / 2); }, "right");
    nearEdge (out, lo, hi, [&] (int y) { return at (picture, w / 2, y); }, "top");
    nearEdge (h - 1 - out, h - 1 - lo, h - 1 - hi, [&] (int y) { return at (picture, w / 2, y); }, "bottom");
    return missing;
}

// An odd last column or row is dropped: a width of 5 gives 2.
Picture halved (const Picture& picture)
{
    Picture half;
    half.width = picture.width / 2;
    half.height = picture.height / 2;
    half.argb.resize ((size_t) half.width * (size_t) half.height);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
        {
            int r = 0, g = 0, b = 0;
            for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
            {
                const auto c = at (picture, 2 * x + dx, 2 * y + dy);
                r += c.r, g += c.g, b += c.b;
            }
            // Adding 2 rounds to nearest: a channel sum of 10 gives 3, not 2. Four equal values
            // come back unchanged, which is why a doubled picture loses nothing here. Alpha is set
            // opaque.
            half.argb[(size_t) y * (size_t) half.width + (size_t) x] =
                0xff000000u | (std::uint32_t) ((r + 2) / 4) << 16 | (std::uint32_t) ((g + 2) / 4) << 8 | (std::uint32_t) ((b + 2) / 4);
        }
    return half;
}

Picture doubled (const Picture& picture)
{
    Picture twice;
    twice.width = picture.width * 2;
    twice.height = picture.height * 2;
    twice.argb.resize ((size_t) twice.width * (size_t) twice.height);
    for (int y = 0; y < twice.height; ++y)
        for (int x = 0; x < twice.width; ++x)
            twice.argb[(size_t) y * (size_t) twice.width + (size_t) x] = picture.argb[(size_t) (y / 2) * (size_t) picture.width + (size_t) (x / 2)];
    return twice;
}

double meanDifference (const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument ("pictures of different sizes");
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto p = at (a, x, y), q = at (b, x, y);
            sum += std::abs (p.r - q.r) + std::abs (p.g - q.g) + std::abs (p.b - q.b);
        }
    // Starting with 3.0 keeps the product in floating point, clear of int overflow. Pictures
    // without pixels give NaN.
    return sum / (3.0 * a.width * a.height);
}

double fineDetail (const Picture& picture)
{
    // With an odd side, halving and doubling would come back one pixel short and meanDifference
    // would throw.
    auto even = picture;
    even.width -= even.width % 2;
    even.height -= even.height % 2;
    if (even.width != picture.width || even.height != picture.height)
    {
        // A narrower width changes where each row starts, so the pixels are copied again row by
        // row.
        even.argb.clear();
        for (int y = 0; y < even.height; ++y)
            for (int x = 0; x < even.width; ++x)
                even.argb.push_back (picture.argb[(size_t) y * (size_t) picture.width + (size_t) x]);
    }
    // A one-pixel checkerboard of 0 and 255 averages to 128 in each square, so the result is
    // 127.5.
    return meanDifference (even, doubled (halved (even)));
}
} // namespace panelpicture
