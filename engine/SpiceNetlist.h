#pragma once

// The equaliser's network for one engine rate as a SPICE netlist: the elements and values that
// buildPassiveEqCircuit compiles (the reactive ones pre-warped for that rate), driven by a 1 V AC
// source, so that a circuit simulator can check the compiled response.
//
//   title line, comments with the settings and the output scale
//   V1 in 0 AC 1
//   R1 in n3 12000                one line per element: kind letter and element number, its nodes
//   ...                           (in, out, ground 0, n3 to n10) and its value in ohms, farads or
//   .end                          henries, with 17 significant digits

#include "engine/PassiveEqSettings.h"

#include <string>

// Throws std::invalid_argument "Passive EQ parameters are invalid" for invalid settings.
[[nodiscard]] std::string passiveEqSpiceNetlist (double sampleRate, const PassiveEqSettings& settings);
