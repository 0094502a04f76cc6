#pragma once

// What the chain takes in of a host's samples and what it lets out. A NaN or an infinity from
// upstream, or a number no audio has, must neither kill the track for good nor leave it: a
// non-finite input sample is taken as a zero, a finite one beyond `inputBound` as that bound with
// its sign, and every other sample exactly as it is.

#include <cmath>
#include <cstddef>
#include <limits>

namespace sampleGuard
{
// 2^32, about +193 dB above full scale: no audio comes near it, and below it every sample passes
// bit for bit. At it nothing in the chain can overflow. The chain is linear up to the output
// stage's saturation, and its high band passes that stage linearly too, so a sample of the bound
// reaches the float path's oversamplers and its narrowing of the stage's output multiplied by the
// chain's peak gain: a few units (the half-band filters, the boosts of the circuit, the stage's
// input gain; the tests drive every setting's extremes at the bound and see output peaks below
// 2^40). Reaching the float limit of 3.4e38 would take a gain of 10^28; the squares inside the
// output stage's saturation stay below 10^25, far from the double limit.
inline constexpr double inputBound = 4294967296.0;

// Makes a block of input safe for the chain, in place: non-finite samples become +0.0 (a NaN sounds
// as a 0.0 at that place would), finite ones beyond the bound become the bound with their sign.
template <typename Sample>
void admitInput (Sample* samples, std::size_t count) noexcept
{
    constexpr auto bound = static_cast<Sample> (inputBound);
    for (std::size_t i = 0; i < count; ++i)
    {
        const Sample x = samples[i];
        const Sample magnitude = std::abs (x);
        if (! (magnitude <= bound)) // NaN fails this comparison too
            samples[i] = magnitude <= std::numeric_limits<Sample>::max() ? std::copysign (bound, x) : Sample (0);
    }
}

// Replaces every non-finite sample of a block of output by +0.0; true when there was one.
template <typename Sample>
bool silenceNonFinite (Sample* samples, std::size_t count) noexcept
{
    bool found = false;
    for (std::size_t i = 0; i < count; ++i)
        found |= ! (std::abs (samples[i]) <= std::numeric_limits<Sample>::max());
    if (! found)
        return false;

    for (std::size_t i = 0; i < count; ++i)
        if (! (std::abs (samples[i]) <= std::numeric_limits<Sample>::max()))
            samples[i] = Sample (0);
    return true;
}
} // namespace sampleGuard
