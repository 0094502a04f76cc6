/*
 * Evaluates a compiled circuit's transfer function at one frequency by solving a small complex
 * linear system on the stack, without reading or changing the circuit's run-time state. The
 * decibel function divides that gain's magnitude by the record's output scale before taking the
 * logarithm.
 */
#include "engine/CircuitResponse.h"

#include <cmath>
#include <cstddef>
#include <utility>

std::complex<double> circuitResponse (const RealtimeCircuit& circuit, double hz) noexcept
{
    using Complex = std::complex<double>;
    constexpr std::size_t capacity = RealtimeCircuit::maxReactiveStates;
    if (! circuit.compiled || circuit.stateCount > capacity)
        return {};

    const auto n = static_cast<std::size_t> (circuit.stateCount);
    constexpr double pi = 3.141592653589793;
    const Complex z = std::polar (1.0, 2.0 * pi * hz / circuit.sampleRate);

    // Solve (zI - A) v = B by Gaussian elimination with partial pivoting; then H = D + C v.
    Complex m[capacity][capacity + 1];
    for (std::size_t r = 0; r < n; ++r)
    {
        // Column n carries B through the same swaps and eliminations, so back substitution alone
        // finishes the solve.
        for (std::size_t c = 0; c < n; ++c)
            m[r][c] = (r == c ? z : Complex {}) - circuit.stateMatrix[r][c];
        m[r][n] = circuit.inputToState[r];
    }

    for (std::size_t col = 0; col < n; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                pivot = r;
        if (pivot != col)
            for (std::size_t c = 0; c <= n; ++c)
                std::swap (m[pivot][c], m[col][c]);

        for (std::size_t r = col + 1; r < n; ++r)
        {
            const Complex factor = m[r][col] / m[col][col];
            for (std::size_t c = col; c <= n; ++c)
                m[r][c] -= factor * m[col][c];
        }
    }

    Complex v[capacity];
    // The test-then-decrement form counts an unsigned index down to 0 without wrapping. With no
    // states the loop is skipped and the result is D alone.
    for (std::size_t k = n; k-- > 0;)
    {
        Complex sum = m[k][n];
        for (std::size_t c = k + 1; c < n; ++c)
            sum -= m[k][c] * v[c];
        v[k] = sum / m[k][k];
    }

    Complex h = circuit.directGain;
    for (std::size_t k = 0; k < n; ++k)
        h += circuit.stateToOutput[k] * v[k];
    return h;
}

double compiledMagnitudeDb (const CompiledCircuit& compiled, double hz) noexcept
{
    // An uncompiled circuit has gain 0, so with a positive scale the result is minus infinity.
    return 20.0 * std::log10 (std::abs (circuitResponse (compiled.circuit, hz)) / compiled.outputScale);
}
