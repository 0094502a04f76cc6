#pragma once

// Whether a run of samples is all positive zeros, bit for bit: a negative zero is not silence
// here, because its sign can travel through the chain into the output. Looked at in chunks, so
// that music stops the scan within the first chunk and silence is read at vector speed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename Sample>
[[nodiscard]] bool isPositiveZeroRun (const Sample* samples, std::size_t count) noexcept
{
    static_assert (std::is_floating_point_v<Sample> && (sizeof (Sample) == 4 || sizeof (Sample) == 8));
    using Bits = std::conditional_t<sizeof (Sample) == 8, std::uint64_t, std::uint32_t>;
    constexpr std::size_t chunk = 32;

    for (std::size_t start = 0; start < count; start += chunk)
    {
        const std::size_t end = count - start < chunk ? count : start + chunk;
        Bits any = 0;
        for (std::size_t i = start; i < end; ++i)
        {
            Bits bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            any |= bits;
        }
        if (any != 0)
            return false;
    }
    return true;
}
