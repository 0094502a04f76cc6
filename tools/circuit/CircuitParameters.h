#pragma once

// The equaliser settings that quillstone-circuit's --set assignments ask for, read in the terms
// quillstone-host's --set takes: the parameter identifiers of the plug-in, a number in range for
// an amount (snapped to its 0.01 step as the plug-in snaps it), a choice's label or #N for a
// switched frequency, on/off (true/false, yes/no, 1/0) or #N for eqIn. With eqIn off, the four
// boost and attenuation amounts are zero, as the plug-in runs them.

#include "engine/PassiveEqSettings.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qscircuit
{
// An assignment the circuit cannot take: an unknown parameter, one that does not shape the
// circuit, or a value out of its range. Reported with exit status 1, as quillstone-host does.
class ParameterError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The default settings with each "ID=VALUE" applied in turn; throws ParameterError.
[[nodiscard]] PassiveEqSettings settingsFrom (const std::vector<std::string>& assignments);

// A whole command-line word as a finite number.
[[nodiscard]] std::optional<double> numberFrom (const std::string& text);

// The parameters --set takes, with their values, for the usage text.
[[nodiscard]] std::string parameterHelp();
} // namespace qscircuit
