#pragma once

// Tests on a value's bits: finiteness on the exponent bits, so the answer does not depend on
// floating-point compiler modes, and sameness bit for bit (a zero's sign and a NaN's payload
// count).

#include <cstdint>
#include <cstring>

namespace quillstone
{
[[nodiscard]] inline bool hasFiniteBits (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

[[nodiscard]] inline bool hasFiniteBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

[[nodiscard]] inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace quillstone
