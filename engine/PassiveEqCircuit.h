#pragma once

// The passive equaliser as a network: 11 nodes and 15 elements whose resistors follow the boost,
// attenuation and bandwidth amounts and whose capacitors and inductor follow the three switched
// frequencies, pre-warped so that the discretised circuit keeps its corners and its resonance at
// the nominal frequencies.

#include "engine/CompiledCircuit.h"
#include "engine/PassiveEqSettings.h"

#include <cstddef>
#include <cstdint>

namespace passiveEq
{
// Every output sample of a built equaliser is divided by this: the network's flat gain.
inline constexpr double outputScale = 0.0645652819565863;
} // namespace passiveEq

// One element of the network: its kind, its two nodes and its value in ohms, farads or henries.
struct PassiveEqElement final
{
    CircuitElementKind kind = CircuitElementKind::Resistor;
    std::int32_t nodeA = 0;
    std::int32_t nodeB = 0;
    double value = 0.0;
};

// The network for one engine rate, as the builder adds it to the circuit: nodes 0 (ground) to 10,
// driven at node 1, read at node 2, and the elements in the order they are added.
struct PassiveEqNetwork final
{
    static constexpr std::int32_t nodeCount = 11;
    static constexpr std::int32_t inputNode = 1;
    static constexpr std::int32_t outputNode = 2;
    static constexpr std::size_t elementCount = 15;

    double sampleRate = 48000.0; // the engine rate the reactive values are pre-warped for
    PassiveEqElement elements[elementCount] {};
};

// True when the three rows are inside their lists and the five amounts are finite and in 0..10.
[[nodiscard]] bool isValid (const PassiveEqSettings& settings) noexcept;

// The engine rate a circuit runs at when asked for sampleRate: at least
// RealtimeCircuit::engineSampleRateFloor (NaN gives the floor).
[[nodiscard]] double passiveEqEngineRate (double sampleRate) noexcept;

// The network that buildPassiveEqCircuit compiles for this rate and these settings. Throws
// std::invalid_argument "Passive EQ parameters are invalid" when the settings are invalid.
[[nodiscard]] PassiveEqNetwork describePassiveEqNetwork (double sampleRate, const PassiveEqSettings& settings);

// Fills the record completely and compiles its circuit. Throws std::invalid_argument
// "Passive EQ parameters are invalid" before touching the record when the settings are invalid;
// passes the circuit compiler's errors on unchanged.
void buildPassiveEqCircuit (CompiledCircuit& out, double sampleRate, const PassiveEqSettings& settings);

// The frequencies of the rows, in hertz; outside the lists 60 Hz, 10 kHz and 10 kHz.
[[nodiscard]] double lowFrequencyHz (std::int32_t row) noexcept;
[[nodiscard]] double highBoostFrequencyHz (std::int32_t row) noexcept;
[[nodiscard]] double highAttenFrequencyHz (std::int32_t row) noexcept;
