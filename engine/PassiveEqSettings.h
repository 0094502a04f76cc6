#pragma once

// The eight equaliser settings handed from the processor to the circuit engine, and their
// default. Standard library only.

#include "engine/ChoiceLists.h"

#include <cstdint>

// The field order is also the order of the words the engine publishes under its sequence lock.
struct PassiveEqSettings final
{
    std::int32_t lowFrequency = choiceLists::lowFrequency.defaultRow;             // row of the low-frequency list
    float lowBoost = 0.0f;                                                        // 0 to 10
    float lowAtten = 0.0f;                                                        // 0 to 10
    std::int32_t highBoostFrequency = choiceLists::highBoostFrequency.defaultRow; // row of the high-boost list
    float highBoost = 0.0f;                                                       // 0 to 10
    float highBandwidth = 5.0f;                                                   // 0 to 10, 0 narrowest
    std::int32_t highAttenFrequency = choiceLists::highAttenFrequency.defaultRow; // row of the high-attenuation list
    float highAtten = 0.0f;                                                       // 0 to 10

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
inline constexpr PassiveEqSettings safePassiveEqSettings {};
static_assert (safePassiveEqSettings.lowFrequency == 2 && safePassiveEqSettings.highBoostFrequency == 3
                   && safePassiveEqSettings.highAttenFrequency == 1,
               "the default rows are 60 Hz, 8 kHz and 10 kHz");
