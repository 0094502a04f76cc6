#pragma once

// The passive equaliser as a network: 11 nodes and 15 elements whose resistors follow the boost,
// attenuation and bandwidth amounts and whose capacitors and inductor follow the three switched
// frequencies, pre-warped so that the discretised circuit keeps its corners and its resonance at
// the nominal frequencies.

#include "engine/CompiledCircuit.h"
#include "engine/PassiveEqSettings.h"

#include <cstdint>

namespace passiveEq
{
// Every output sample of a built equaliser is divided by this: the network's flat gain.
inline constexpr double outputScale = 0.0645652819565863;
} // namespace passiveEq

// True when the three rows are inside their lists and the five amounts are finite and in 0..10.
[[nodiscard]] bool isValid (const PassiveEqSettings& settings) noexcept;

// Fills the record completely and compiles its circuit. Throws std::invalid_argument
// "Passive EQ parameters are invalid" before touching the record when the settings are invalid;
// passes the circuit compiler's errors on unchanged.
void buildPassiveEqCircuit (CompiledCircuit& out, double sampleRate, const PassiveEqSettings& settings);

// The frequencies of the rows, in hertz; outside the lists 60 Hz, 10 kHz and 10 kHz.
[[nodiscard]] double lowFrequencyHz (std::int32_t row) noexcept;
[[nodiscard]] double highBoostFrequencyHz (std::int32_t row) noexcept;
[[nodiscard]] double highAttenFrequencyHz (std::int32_t row) noexcept;
