#include "analog/NoiseSeeds.h"

namespace quillstone
{
std::atomic<std::uint64_t> instanceCounter { 1 };

namespace
{
// A zero seed would leave the xorshift32 generator stuck at 0.
std::uint32_t nonZeroLow32 (std::uint64_t z) noexcept
{
    const auto low = static_cast<std::uint32_t> (z);
    return low != 0 ? low : 1u;
}
} // namespace

NoiseSeeds noiseSeedsForCounter (std::uint64_t c) noexcept
{
    return { nonZeroLow32 (mix (c ^ 0x6D2B79F5ull)),
             nonZeroLow32 (mix ((c + 0x9E3779B97F4A7C15ull) ^ 0xA5B3571Dull)) };
}

NoiseSeeds makeNoiseSeeds() noexcept
{
    return noiseSeedsForCounter (instanceCounter.fetch_add (1, std::memory_order_seq_cst));
}
} // namespace quillstone
