#pragma once

// The records that pass between the processor and its two collaborators, the circuit engine
// and the analog output stages. Standard library only: the DSP builds without the framework.

#include <cstdint>

// The eight equaliser settings handed from the processor to the circuit engine. The field
// order is also the order of the words the engine publishes under its sequence lock.
struct PassiveEqSettings final
{
    std::int32_t lowFrequency = 2;       // row of the low-frequency list: 20, 30, 60, 100 Hz
    float lowBoost = 0.0f;               // 0 to 10
    float lowAtten = 0.0f;               // 0 to 10
    std::int32_t highBoostFrequency = 3; // row of the high-boost list: 3, 4, 5, 8, 10, 12, 16 kHz
    float highBoost = 0.0f;              // 0 to 10
    float highBandwidth = 5.0f;          // 0 to 10, 0 narrowest
    std::int32_t highAttenFrequency = 1; // row of the high-attenuation list: 5, 10, 20 kHz
    float highAtten = 0.0f;              // 0 to 10

#if defined(__GNUC__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
    // Field by field; floats with ==, so a NaN never equals anything.
    friend constexpr bool operator== (const PassiveEqSettings& a, const PassiveEqSettings& b) noexcept
    {
        return a.lowFrequency == b.lowFrequency && a.lowBoost == b.lowBoost && a.lowAtten == b.lowAtten
            && a.highBoostFrequency == b.highBoostFrequency && a.highBoost == b.highBoost
            && a.highBandwidth == b.highBandwidth && a.highAttenFrequency == b.highAttenFrequency
            && a.highAtten == b.highAtten;
    }
#if defined(__GNUC__)
    #pragma GCC diagnostic pop
#endif

    friend constexpr bool operator!= (const PassiveEqSettings& a, const PassiveEqSettings& b) noexcept
    {
        return ! (a == b);
    }
};

static_assert (sizeof (PassiveEqSettings) == 8 * 4, "eight 32-bit fields");

// 60 Hz, 8 kHz and 10 kHz, no boost or attenuation, middle bandwidth: the parameter defaults.
inline constexpr PassiveEqSettings safePassiveEqSettings { 2, 0.0f, 0.0f, 3, 0.0f, 5.0f, 1, 0.0f };

enum class CircuitCompilerError : std::int32_t
{
    None = 0,
    InvalidParameters = 1,
    CapacityExceeded = 2,
    SingularMatrix = 3,
    UnexpectedFailure = 4
};

// The engine's status as the editor shows it. The four values may come from slightly
// different moments.
struct CircuitStatus final
{
    std::uint64_t requestedSequence = 0; // newest published settings (always even)
    std::uint64_t appliedSequence = 0;   // settings whose circuit is heard; 0 for the safe fallback
    std::uint64_t failedSequence = 0;    // settings whose compile failed last; 0 if none
    CircuitCompilerError error = CircuitCompilerError::None;
};
