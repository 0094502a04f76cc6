#pragma once

// The whole chain's small-signal magnitude response: the compiled circuit (after its output
// scale, as quillstone-circuit prints it), the output stage's mid-band gain and the output trim.
// The picture drawn for the host's mixer strip follows it.

#include "analog/AnalogOutputStage.h"
#include "engine/CompiledCircuit.h"

// The level, in dB, at which a small steady sine at hz leaves the chain, relative to its input.
[[nodiscard]] double chainMagnitudeDb (const CompiledCircuit& compiled, const AnalogOutputStage& stage, double trimDb,
                                       double hz) noexcept;
