#pragma once

// The noise seeds of a processor instance. Every processor draws its two seeds (left and
// right) once, in its constructor, from a process-wide counter that starts at 1 when the
// module is loaded: the n-th processor constructed in a process gets the seeds of counter
// value n, so the same construction order gives the same seeds in every process. The
// counter value is spread over 32 bits with the SplitMix64 finaliser.

#include <array>
#include <atomic>
#include <cstdint>

namespace quillstone
{
// Index 0 is the left (or mono) channel, 1 the right. Never 0.
using NoiseSeeds = std::array<std::uint32_t, 2>;

// The process-wide counter; each draw takes its value and adds 1.
extern std::atomic<std::uint64_t> instanceCounter;

// The SplitMix64 finaliser on 64-bit unsigned values with wrap-around.
[[nodiscard]] constexpr std::uint64_t mix (std::uint64_t z) noexcept
{
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

// The two seeds belonging to counter value c.
[[nodiscard]] NoiseSeeds noiseSeedsForCounter (std::uint64_t c) noexcept;

// Takes the next counter value (atomically, so processors may be constructed on several
// threads at once) and returns its seeds.
[[nodiscard]] NoiseSeeds makeNoiseSeeds() noexcept;
} // namespace quillstone
