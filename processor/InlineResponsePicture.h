#pragma once

// The small picture of the response that an LV2 host shows in its mixer strip: the curve on a
// logarithmic frequency axis from 20 Hz to 20 kHz, one value per column, over a symmetric dB scale
// that fits it, with a faint 0 dB line, fainter lines every 6 dB where they stand apart, and
// octave ticks, in the editor's colours. The curve is gold with the equaliser switched in and
// dimmed with it switched out. Framework-free; any size from 1 x 1.
//
// Pixels are 32-bit words: alpha in the top byte, then red, green and blue, colours premultiplied
// (every pixel here is opaque).

#include <cstdint>

namespace inlineResponse
{
inline constexpr double lowestHz = 20.0;
inline constexpr double highestHz = 20000.0;
// Pictures are at most this many pixels wide or high; a host asking for more scales them.
inline constexpr int largestSide = 4096;

// The picture's size for what the host offers: its width (at most largestSide), and half of it
// for the height, within 1 and what the host allows. 0 when the host offers no room.
struct Size final
{
    int width = 0;
    int height = 0;
};
[[nodiscard]] Size pictureSize (std::uint32_t width, std::uint32_t maxHeight) noexcept;

// The frequency at the centre of column x of `width`: 20 Hz * 1000^((x + 0.5) / width).
[[nodiscard]] double columnHz (int x, int width) noexcept;

// The scale's half range in dB: the smallest multiple of 6 dB that exceeds the largest magnitude
// of the curve by at least 1 dB. A value that is not finite counts as 0 dB.
[[nodiscard]] double scaleDb (const double* columnDb, int width) noexcept;

// Where a level lies, in rows from the top edge (0) to the bottom edge (height): +range at the
// top, 0 dB in the middle, -range at the bottom; clamped to the picture.
[[nodiscard]] double levelRow (double db, double range, int height) noexcept;

// Draws the picture into width * height pixels, row after row.
void draw (std::uint32_t* pixels, int width, int height, const double* columnDb, bool eqIn) noexcept;
} // namespace inlineResponse
