#pragma once

// A compiled circuit's frequency response, worked out from its state-space system rather than
// measured: H(z) = D + C (zI - A)^-1 B on the unit circle, z = exp(j 2 pi f / fs).

#include "engine/CompiledCircuit.h"

#include <complex>

// The complex gain of the compiled circuit at hz (0 when it is not compiled).
[[nodiscard]] std::complex<double> circuitResponse (const RealtimeCircuit& circuit, double hz) noexcept;

// The magnitude at hz after the output scale, in dB: the level a steady sine comes out at.
[[nodiscard]] double compiledMagnitudeDb (const CompiledCircuit& compiled, double hz) noexcept;
