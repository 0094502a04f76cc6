/*
 * Adds the stages' levels in dB, which multiplies their gains: a small-signal gain of 2 adds about
 * 6.02 dB.
 */
#include "processor/ChainResponse.h"

#include "engine/CircuitResponse.h"

#include <cmath>

double chainMagnitudeDb (const CompiledCircuit& compiled, const AnalogOutputStage& stage, double trimDb, double hz) noexcept
{
    return compiledMagnitudeDb (compiled, hz) + 20.0 * std::log10 (stage.smallSignalGain()) + trimDb;
}
