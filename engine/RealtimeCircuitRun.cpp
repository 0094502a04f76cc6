// The run forms of the runner: the state-space step instanced once per possible number of
// states, so the state and the coefficients live in registers and the sums unroll, each in its
// order.

#include "engine/RealtimeCircuit.h"

#include <type_traits>
#include <utility>

namespace
{
// The coefficients in every lane, laid out once for a whole run.
template <typename V, std::size_t count>
struct RunCoefficients final
{
    // A circuit without states still gets one slot, because an array cannot have zero elements.
    // That slot is never read, since the loops stop at count.
    static constexpr std::size_t slots = count > 0 ? count : 1;
    V a[slots * slots], b[slots], c[slots], d;

    explicit RunCoefficients (const RealtimeCircuit& circuit) noexcept
    {
        using quillstone::lanes::splat;
        for (std::size_t k = 0; k < count; ++k)
        {
            // Rows are packed with a stride of count: with count 3, stateMatrix[1][2] lands in
            // a[5], where matrix (1, 2) looks for it.
            for (std::size_t j = 0; j < count; ++j)
                a[k * count + j] = splat<V> (circuit.stateMatrix[k][j]);
            b[k] = splat<V> (circuit.inputToState[k]);
            c[k] = splat<V> (circuit.stateToOutput[k]);
        }
        d = splat<V> (circuit.directGain);
    }

    V direct() const noexcept { return d; }
    V output (std::size_t i) const noexcept { return c[i]; }
    V input (std::size_t k) const noexcept { return b[k]; }
    V matrix (std::size_t k, std::size_t j) const noexcept { return a[k * count + j]; }
};
} // namespace

// Works on a local copy of the state and writes it back only after the last sample. The count must
// equal stateCount, which dispatchRun ensures by comparing the two before it calls.
template <typename V, std::size_t count>
void RealtimeCircuit::runWith (const double* const* inputs, double* const* outputs, std::size_t length) noexcept
{
    using namespace quillstone::lanes;
    constexpr std::size_t lanes = laneCount<V>;
    constexpr std::size_t slots = count > 0 ? count : 1;

    const RunCoefficients<V, count> coefficients (*this);
    V x[slots];
    for (std::size_t k = 0; k < count; ++k)
        x[k] = fromLanes<V> (state[k]);

    for (std::size_t n = 0; n < length; ++n)
    {
        // The inputs of every lane are read at n before any output is written at n, so an output
        // may share its buffer with an input, even with left and right swapped.
        double in[lanes];
        for (std::size_t lane = 0; lane < lanes; ++lane)
            in[lane] = inputs[lane][n];

        // The count travels as a type, which makes the loop bounds compile-time constants. The
        // step also moves x on to the next state in place, so samples must run in order.
        const V y = quillstone::stateSpaceStep<slots> (coefficients, fromLanes<V> (in), x,
                                                       std::integral_constant<std::size_t, count> {});

        for (std::size_t lane = 0; lane < lanes; ++lane)
            outputs[lane][n] = laneOf (y, lane);
    }

    // As the per-sample form leaves them: the last next state is the state. Lanes not run keep theirs.
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t lane = 0; lane < lanes; ++lane)
            state[k][lane] = nextState[k][lane] = laneOf (x[k], lane);
}

// Turns the run-time stateCount into a template argument. The fold tries the counts in turn and
// stops at the first match: with stateCount 3, the entries 0 to 2 give false, 3 runs runWith<V, 3>
// and gives true, and the rest are skipped.
template <typename V, std::size_t... counts>
void RealtimeCircuit::dispatchRun (std::index_sequence<counts...>, const double* const* inputs,
                                   double* const* outputs, std::size_t length) noexcept
{
    // The outputs are filled with zeros so that the caller does not play whatever the buffers
    // held; the state is left alone.
    if (! isRunnable())
    {
        for (std::size_t lane = 0; lane < quillstone::lanes::laneCount<V>; ++lane)
            for (std::size_t n = 0; n < length; ++n)
                outputs[lane][n] = 0.0;
        return;
    }
    ((stateCount == counts ? (runWith<V, counts> (inputs, outputs, length), true) : false) || ...);
}

void RealtimeCircuit::processMonoRun (const double* input, double* output, std::size_t length) noexcept
{
    const double* const inputs[] { input };
    double* const outputs[] { output };
    // The + 1 makes the sequence run from 0 to maxReactiveStates inclusive, so a circuit with no
    // states and a full one both find their instance.
    dispatchRun<double> (std::make_index_sequence<maxReactiveStates + 1> {}, inputs, outputs, length);
}

void RealtimeCircuit::processStereoRun (const double* left, const double* right, double* leftOut, double* rightOut,
                                        std::size_t length) noexcept
{
    // The order here picks the lane, and the lane picks the state's second index: left uses
    // state[k][0], the same one a mono run continues.
    const double* const inputs[] { left, right };
    double* const outputs[] { leftOut, rightOut };
    dispatchRun<quillstone::lanes::LanePair> (std::make_index_sequence<maxReactiveStates + 1> {}, inputs, outputs,
                                              length);
}
