#pragma once

// The arguments the plug-in gives the portable functions, worked out with the same expressions
// as the code that passes them: the bilinear prewarp's tangent (engine/PassiveEqCircuit.cpp,
// warpedHz), the output stage's low-pass poles (analog/AnalogOutputStage.cpp,
// lowPassCoefficient), the output trim's power (processor/QuillstoneAudioProcessor.cpp,
// gainOfTrim) and the trim ramp's logarithms and exponential (numeric/GainRamp.h).

#include "engine/ChoiceLists.h"

#include <vector>

namespace pluginArguments
{
inline constexpr double pi = 3.141592653589793;

// The rates hosts run at and the tests render at.
inline const std::vector<double> hostRates { 8000.0,   11025.0,  16000.0,  22050.0,  24000.0,  32000.0,  44100.0,
                                             48000.0,  50000.0,  64000.0,  88200.0,  96000.0,  128000.0, 176400.0,
                                             192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };

// The rate the circuit and the output stages run at: 4x below 88.2 kHz, 2x below 176.4 kHz.
inline double engineRateOf (double hostRate)
{
    const double factor = hostRate >= 176400.0 ? 1.0 : (hostRate >= 88200.0 ? 2.0 : 4.0);
    const double rate = factor * hostRate;
    return rate > 8000.0 ? rate : 8000.0;
}

// Every frequency the circuit pre-warps: each row of the three switched lists.
inline std::vector<double> circuitFrequencies()
{
    std::vector<double> hz;
    for (const auto& row : choiceLists::lowFrequency.rows)
        hz.push_back (row.hertz);
    for (const auto& row : choiceLists::highBoostFrequency.rows)
        hz.push_back (row.hertz);
    for (const auto& row : choiceLists::highAttenFrequency.rows)
        hz.push_back (row.hertz);
    return hz;
}

// The output stage's low-pass corners (first and second band limit, low band, output smoothing).
inline const std::vector<double> stageCorners { 110000.0, 150000.0, 90.0, 85000.0 };

inline double tanArgument (double f, double fs)
{
    double limited = f;
    if (limited > 0.45 * fs)
        limited = 0.45 * fs;
    if (limited < 1.0)
        limited = 1.0;
    return limited * pi / fs;
}

inline double expArgument (double cornerHz, double rate)
{
    return -(2.0 * pi * cornerHz) / rate;
}

// The trim's values a host can set: the knob's 0.01 dB grid from -12 to 12 as the framework
// snaps to it (start + interval * n, in float), and its default.
inline std::vector<float> trimDecibels()
{
    std::vector<float> dB { 0.0f };
    for (int n = 0; n <= 2400; ++n)
    {
        const float v = -12.0f + 0.01f * static_cast<float> (n);
        dB.push_back (v <= -12.0f ? -12.0f : (v >= 12.0f ? 12.0f : v));
    }
    return dB;
}

// The power the trim's gain is: 10^(dB / 20).
inline double trimExponent (float decibels)
{
    return static_cast<double> (decibels) * 0.05;
}

// The length of the trim's 20 ms ramp, in samples, at a host rate.
inline int rampSamplesAt (double hostRate)
{
    return static_cast<int> (0.02 * hostRate);
}
} // namespace pluginArguments
