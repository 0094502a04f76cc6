#include "processor/InlineResponsePicture.h"

#include <algorithm>
#include <cmath>

namespace inlineResponse
{
namespace
{
// The editor's colours: the selectors' face, the title's cream, the plate's blue-grey, the gold.
constexpr std::uint32_t background = 0xff1d2428;
constexpr std::uint32_t cream = 0xfff2e8cf;
constexpr std::uint32_t plate = 0xff6f7c86;
constexpr std::uint32_t gold = 0xffc59b52;

constexpr double zeroLineAlpha = 0.35;
constexpr double gridLineAlpha = 0.10;
constexpr double tickAlpha = 0.65;
constexpr double switchedOutAlpha = 0.5; // the curve with the equaliser switched out
constexpr double gridStepDb = 6.0;
constexpr double minimumGridSpacing = 5.0; // pixels between 6 dB lines, or none are drawn

// Source over an opaque pixel, with coverage alpha in [0, 1] (in 256ths).
void blend (std::uint32_t& pixel, std::uint32_t colour, double alpha) noexcept
{
    if (! (alpha > 0.0))
        return;
    const auto weight = static_cast<std::uint32_t> (std::min (alpha, 1.0) * 256.0 + 0.5);
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const std::uint32_t src = (colour >> shift) & 0xffu;
        const std::uint32_t dst = (pixel >> shift) & 0xffu;
        out |= ((src * weight + dst * (256u - weight) + 128u) >> 8) << shift;
    }
    pixel = out;
}

// How much of the unit cell [cell, cell + 1] the span [from, to] covers.
double coverage (int cell, double from, double to) noexcept
{
    const double lo = std::max (from, static_cast<double> (cell));
    const double hi = std::min (to, static_cast<double> (cell) + 1.0);
    return std::max (0.0, hi - lo);
}

// A horizontal band one pixel high, centred on row position y, across the picture.
void horizontalLine (std::uint32_t* pixels, int width, int height, double y, std::uint32_t colour, double alpha) noexcept
{
    const int first = std::max (0, static_cast<int> (std::floor (y - 0.5)));
    const int last = std::min (height - 1, static_cast<int> (std::floor (y + 0.5)));
    for (int row = first; row <= last; ++row)
    {
        const double cover = coverage (row, y - 0.5, y + 0.5);
        for (int x = 0; x < width; ++x)
            blend (pixels[row * width + x], colour, cover * alpha);
    }
}

// A tick one pixel wide centred on column position x, rising `length` rows from the bottom edge.
void tick (std::uint32_t* pixels, int width, int height, double x, int length) noexcept
{
    const int first = std::max (0, static_cast<int> (std::floor (x - 0.5)));
    const int last = std::min (width - 1, static_cast<int> (std::floor (x + 0.5)));
    for (int column = first; column <= last; ++column)
    {
        const double cover = coverage (column, x - 0.5, x + 0.5);
        for (int row = std::max (0, height - length); row < height; ++row)
            blend (pixels[row * width + column], plate, cover * tickAlpha);
    }
}
} // namespace

Size pictureSize (std::uint32_t width, std::uint32_t maxHeight) noexcept
{
    if (width == 0 || maxHeight == 0)
        return {};
    const auto w = static_cast<int> (std::min<std::uint32_t> (width, largestSide));
    const auto h = static_cast<int> (std::min<std::uint32_t> (maxHeight, largestSide));
    return { w, std::clamp (w / 2, 1, h) };
}

double columnHz (int x, int width) noexcept
{
    return lowestHz * std::pow (highestHz / lowestHz, (static_cast<double> (x) + 0.5) / static_cast<double> (width));
}

double scaleDb (const double* columnDb, int width) noexcept
{
    double largest = 0.0;
    for (int x = 0; x < width; ++x)
        if (std::isfinite (columnDb[x]))
            largest = std::max (largest, std::abs (columnDb[x]));
    return gridStepDb * std::max (1.0, std::ceil ((largest + 1.0) / gridStepDb));
}

double levelRow (double db, double range, int height) noexcept
{
    const double half = 0.5 * static_cast<double> (height);
    const double level = std::isfinite (db) ? db : -range;
    return std::clamp (half - level / range * half, 0.0, static_cast<double> (height));
}

void draw (std::uint32_t* pixels, int width, int height, const double* columnDb, bool eqIn) noexcept
{
    std::fill (pixels, pixels + width * height, background);

    const double range = scaleDb (columnDb, width);
    const double gridSpacing = gridStepDb / range * 0.5 * static_cast<double> (height);
    if (gridSpacing >= minimumGridSpacing)
        for (double db = gridStepDb; db < range; db += gridStepDb)
        {
            horizontalLine (pixels, width, height, levelRow (db, range, height), cream, gridLineAlpha);
            horizontalLine (pixels, width, height, levelRow (-db, range, height), cream, gridLineAlpha);
        }
    horizontalLine (pixels, width, height, levelRow (0.0, range, height), cream, zeroLineAlpha);

    // Octave ticks at 1 kHz * 2^k; the one at 1 kHz is longer.
    const double columnsPerOctave = static_cast<double> (width) / std::log2 (highestHz / lowestHz);
    for (int octave = -5; octave <= 4; ++octave)
    {
        const double hz = 1000.0 * std::ldexp (1.0, octave);
        const double x = std::log2 (hz / lowestHz) * columnsPerOctave;
        const double share = octave == 0 ? 0.22 : 0.12;
        tick (pixels, width, height, x, std::max (1, static_cast<int> (std::lround (share * height))));
    }

    // The curve: in each column, the span from half-way to the left neighbour's level to half-way
    // to the right one's, widened by the line's thickness.
    const double thickness = std::clamp (static_cast<double> (height) / 40.0, 1.25, 3.0);
    const double alpha = eqIn ? 1.0 : switchedOutAlpha;
    const auto rowAt = [&] (int x) noexcept { return levelRow (columnDb[x], range, height); };
    for (int x = 0; x < width; ++x)
    {
        const double here = rowAt (x);
        const double left = x > 0 ? 0.5 * (rowAt (x - 1) + here) : here;
        const double right = x + 1 < width ? 0.5 * (here + rowAt (x + 1)) : here;
        const double from = std::min ({ left, here, right }) - 0.5 * thickness;
        const double to = std::max ({ left, here, right }) + 0.5 * thickness;
        const int first = std::max (0, static_cast<int> (std::floor (from)));
        const int last = std::min (height - 1, static_cast<int> (std::floor (to)));
        for (int row = first; row <= last; ++row)
            blend (pixels[row * width + x], gold, coverage (row, from, to) * alpha);
    }
}
} // namespace inlineResponse
