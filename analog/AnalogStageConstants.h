#pragma once

// The amplifier stage's fixed constants and its noise generator's step.

#include <cstdint>

namespace analogStage
{
inline constexpr double forwardGain = 8.0;
inline constexpr double feedbackFactor = 7.0;
inline constexpr double loadScale = 1.0833333333333333; // the double nearest 13/12
inline constexpr double lowBandSaturation = 0.025;
inline constexpr double newtonSlopeFloor = 0.25;
inline constexpr double maxNoiseLevel = 8.0;
inline constexpr double noisePeak = 7.72e-6;

// One xorshift32 step of a generator state (never 0), and the unscaled noise value it gives: a
// uniform value in [-noisePeak, noisePeak].
inline double nextNoise (std::uint32_t& rngState) noexcept
{
    std::uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return ((static_cast<double> (x) / 4294967295.0) * 2.0 - 1.0) * noisePeak;
}
} // namespace analogStage
