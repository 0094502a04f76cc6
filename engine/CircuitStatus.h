#pragma once

// What the circuit engine reports about its compiles: the error codes and the status snapshot
// the editor shows. Standard library only.

#include <cstdint>

enum class CircuitCompilerError : std::int32_t
{
    None = 0,
    InvalidParameters = 1,
    CapacityExceeded = 2,
    SingularMatrix = 3,
    UnexpectedFailure = 4
};

// The engine's status as the editor shows it. The four values may come from slightly
// different moments.
struct CircuitStatus final
{
    std::uint64_t requestedSequence = 0; // newest published settings (always even)
    std::uint64_t appliedSequence = 0;   // settings whose circuit is heard; 0 for the safe fallback
    std::uint64_t failedSequence = 0;    // settings whose compile failed last; 0 if none
    CircuitCompilerError error = CircuitCompilerError::None;
};
