#pragma once

// The amplifier stage's fixed constants, shared by the single-stage and the paired form.

namespace analogStage
{
inline constexpr double forwardGain = 8.0;
inline constexpr double feedbackFactor = 7.0;
inline constexpr double loadScale = 1.0833333333333333; // the double nearest 13/12
inline constexpr double lowBandSaturation = 0.025;
inline constexpr double newtonSlopeFloor = 0.25;
inline constexpr double maxNoiseLevel = 8.0;
inline constexpr double noisePeak = 7.72e-6;
} // namespace analogStage
