#pragma once

// One sample of a compiled circuit's state-space system, written once over a lane type
// (numeric/Lanes.h): on a `double` it runs one channel, on a `LanePair` two channels with the same
// matrices, each lane with the bits of the one-channel form.
//
//   y = D u + C x,   then   x = A x + B u
//
// Each sum starts from the product with the input and adds the state products in index order;
// every product and sum is rounded on its own.

#include "numeric/Lanes.h"

#include <cstddef>

namespace quillstone
{
// `coefficients` gives each coefficient in every lane: direct() is D, output (i) is C[i],
// input (k) is B[k] and matrix (k, j) is A[k][j]. x holds count states (count at most capacity);
// with a std::integral_constant count the loops unroll. Returns y; x ends as the next state.
template <std::size_t capacity, typename V, typename Coefficients, typename Count>
V stateSpaceStep (const Coefficients& coefficients, V u, V* x, Count count) noexcept
{
    using namespace lanes;
    static_assert (capacity > 0);

    V y = mul (coefficients.direct(), u);
    for (std::size_t i = 0; i < count; ++i)
        y = add (y, mul (coefficients.output (i), x[i]));

    V next[capacity];
    for (std::size_t k = 0; k < count; ++k)
    {
        V sum = mul (coefficients.input (k), u);
        for (std::size_t j = 0; j < count; ++j)
            sum = add (sum, mul (coefficients.matrix (k, j), x[j]));
        next[k] = sum;
    }
    for (std::size_t k = 0; k < count; ++k)
        x[k] = next[k];

    return y;
}
} // namespace quillstone
