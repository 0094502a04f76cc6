#pragma once

// The records that pass between the processor and its two collaborators, the circuit engine and
// the analog output stages. They belong to the DSP library, which the plug-in layer builds on:
// the settings record and its default, and the engine's compile status.

#include "engine/CircuitStatus.h"
#include "engine/PassiveEqSettings.h"
