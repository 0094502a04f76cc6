#pragma once

// The raw values of the parameters that shape the response (all but the analog noise), as read at
// one moment, and the equaliser settings the circuit is built from for them.

#include "engine/PassiveEqSettings.h"

struct ShapingValues final
{
    float lowFrequency = 0.0f; // choice index
    float lowBoost = 0.0f;
    float lowAtten = 0.0f;
    float highBoostFrequency = 0.0f; // choice index
    float highBoost = 0.0f;
    float highBandwidth = 0.0f;
    float highAttenFrequency = 0.0f; // choice index
    float highAtten = 0.0f;
    float eqIn = 0.0f; // on at 0.5 and above
    float outputGain = 0.0f; // dB

    [[nodiscard]] bool eqSwitchedIn() const noexcept { return eqIn >= 0.5f; }

    // Field by field, bit for bit.
    [[nodiscard]] bool sameAs (const ShapingValues& other) const noexcept;
};

// The settings the circuit runs with: the choice rows of the three frequencies (truncated toward
// zero; outside the list, the default row) and the amounts, all four at 0 with the equaliser
// switched out (the circuit still runs, the frequencies and the bandwidth as set).
[[nodiscard]] PassiveEqSettings eqSettingsOf (const ShapingValues& values) noexcept;
