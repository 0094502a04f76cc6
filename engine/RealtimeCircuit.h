#pragma once

// A small linear R/C/L network between numbered nodes, one node driven by the input signal and
// one read as the output, together with the discrete-time state-space system compiled from it
// for one sample rate. Capacitors and inductors become trapezoidal-rule companion models
// (a conductance in parallel with a history current); the nodal matrix is factorised once and
// the state-space matrices are measured by driving the factorised network with unit inputs and
// unit states. Per sample only the state-space system runs: no matrix is solved.
//
// Everything lives in fixed-size arrays inside the object: building, compiling and running
// never allocate, and a circuit is a plain value that is copied whole between threads.
//
// Failures are exceptions of four categories with fixed messages:
//   std::invalid_argument, std::out_of_range, std::length_error, std::runtime_error.

#include "numeric/Lanes.h"
#include "engine/StateSpaceStep.h"

#include <cstddef>
#include <cstdint>
#include <utility>

enum class CircuitElementKind : std::int32_t
{
    Resistor = 0,
    Capacitor = 1,
    Inductor = 2
};

// The current through an element from nodeA to nodeB is conductance * (vA - vB) + history.
struct CircuitElement final
{
    CircuitElementKind kind = CircuitElementKind::Resistor;
    std::int32_t nodeA = 0;
    std::int32_t nodeB = 0;
    double value = 0.0;       // ohms, farads or henries
    double conductance = 0.0; // companion conductance, set by compile
    double history = 0.0;     // companion history current; always 0 for a resistor
};

struct RealtimeCircuit final
{
    static constexpr int maxNodes = 20;          // node 0 is ground and counts against the limit
    static constexpr int maxElements = 40;
    static constexpr int maxReactiveStates = 16; // capacitors plus inductors
    static constexpr double singularPivotThreshold = 1e-18;
    static constexpr double engineSampleRateFloor = 8000.0;

    // Lane 0 is left or mono, lane 1 right.
    using StatePair = double[2];

    double sampleRate = 48000.0;
    std::int32_t nodeCount = 1;
    std::uint64_t elementCount = 0;
    CircuitElement elements[maxElements] {};
    bool compiled = false;
    std::int32_t inputNode = 0;
    std::int32_t outputNode = 0;
    std::uint64_t solvedNodeCount = 0;
    std::int32_t solvedNode[maxNodes] {};
    std::int32_t solveIndex[maxNodes] {};
    std::int32_t pivotRow[maxNodes] {};
    double matrix[maxNodes][maxNodes] {};
    double rhs[maxNodes] {};
    double solution[maxNodes] {};
    double nodeVoltage[maxNodes] {};
    std::uint64_t stateCount = 0;
    std::uint64_t stateElement[maxReactiveStates] {};
    double stateMatrix[maxReactiveStates][maxReactiveStates] {};
    double inputToState[maxReactiveStates] {};
    double stateToOutput[maxReactiveStates] {};
    double directGain = 0.0;
    StatePair state[maxReactiveStates] {};
    StatePair nextState[maxReactiveStates] {};

    // Building --------------------------------------------------------------------------

    // Empties the netlist: only ground remains.
    void clear() noexcept;
    // Sets the rate (at least engineSampleRateFloor; NaN gives the floor) and clears the run-time state.
    void prepare (double newSampleRate) noexcept;
    // Returns the number of the new node. Throws std::length_error when all nodes are in use.
    std::int32_t addNode();
    void addResistor (std::int32_t a, std::int32_t b, double ohms);
    void addCapacitor (std::int32_t a, std::int32_t b, double farads);
    void addInductor (std::int32_t a, std::int32_t b, double henries);
    // Checks the value, then the nodes, then the capacity, in that order.
    void addElement (CircuitElementKind kind, std::int32_t a, std::int32_t b, double value);
    // Factorises the network and measures its state-space system; the run-time state ends at zero.
    void compile (std::int32_t newInputNode, std::int32_t newOutputNode);

    // Running and state -------------------------------------------------------------------

    // Clears the history currents, node voltages, solve vectors and both lanes of state.
    void resetState() noexcept;
    // One solve of the companion network for input voltage u and the current history
    // currents, then the history update; returns the output voltage. The compile measures the
    // same probes, side by side, with the same arithmetic.
    double probe (double u) noexcept;
    // Same rate (bit pattern), node and element counts, states, input and output, and the same
    // kind and terminals for every element. Values are not compared.
    [[nodiscard]] bool hasSameTopology (const RealtimeCircuit& other) const noexcept;
    // Copies both lanes of state from a circuit of the same topology, otherwise starts from zero.
    bool transferStateFrom (const RealtimeCircuit& previous) noexcept;

    // One sample through lane 0.
    double processSample (double u) noexcept
    {
        return isRunnable() ? step (u) : 0.0;
    }

    // One sample through lanes 0 and 1 at once, with the same matrices.
    std::pair<double, double> processStereo (double left, double right) noexcept
    {
        if (! isRunnable())
            return { 0.0, 0.0 };
        const auto y = step (quillstone::lanes::pairOf (left, right));
        return { quillstone::lanes::lane0 (y), quillstone::lanes::lane1 (y) };
    }

    // On zero input the lanes in use (lane 0, or both when stereo) may come back to their state
    // bit for bit after a few samples, each sample putting out the same bits: then the circuit
    // rests. A resting state can still change in the sign of a zero, which comes back every
    // second sample or so. Returns the number of samples after which the state comes back (0 if
    // it does not within maxRestPeriod) and puts the output in output (lane 1 is 0 unless
    // stereo). The state is left as it was.
    static constexpr int maxRestPeriod = 8;
    [[nodiscard]] int restPeriodOnZeroInput (bool stereo, std::pair<double, double>& output) noexcept;

    // A run of samples through lanes 0 and 1, the same bits as processStereo per sample. The
    // state stays in registers for the run: the loops are unrolled for the circuit's number of
    // states, keeping every sum in its order. Inputs and outputs may be the same arrays.
    void processStereoRun (const double* left, const double* right, double* leftOut, double* rightOut,
                           std::size_t length) noexcept;

    // A run of samples through lane 0, the same bits as processSample per sample; lane 1 is left
    // as it was. Input and output may be the same array.
    void processMonoRun (const double* input, double* output, std::size_t length) noexcept;

private:
    // Each coefficient read from the matrices as it is used, in every lane.
    template <typename V>
    struct MatrixCoefficients final
    {
        const RealtimeCircuit& circuit;
        V direct() const noexcept { return quillstone::lanes::splat<V> (circuit.directGain); }
        V output (std::size_t i) const noexcept { return quillstone::lanes::splat<V> (circuit.stateToOutput[i]); }
        V input (std::size_t k) const noexcept { return quillstone::lanes::splat<V> (circuit.inputToState[k]); }
        V matrix (std::size_t k, std::size_t j) const noexcept { return quillstone::lanes::splat<V> (circuit.stateMatrix[k][j]); }
    };

    // One sample through the lanes of V (lane 0, or both), the state read and written back.
    template <typename V>
    V step (V u) noexcept
    {
        using namespace quillstone::lanes;
        const auto count = stateCount;
        V x[maxReactiveStates];
        for (std::uint64_t k = 0; k < count; ++k)
            x[k] = fromLanes<V> (state[k]);

        const V y = quillstone::stateSpaceStep<maxReactiveStates> (MatrixCoefficients<V> { *this }, u, x, count);

        for (std::uint64_t k = 0; k < count; ++k)
            for (std::size_t lane = 0; lane < laneCount<V>; ++lane)
                state[k][lane] = nextState[k][lane] = laneOf (x[k], lane);
        return y;
    }

    // The run forms: inputs[lane] and outputs[lane] for each lane of V.
    template <typename V, std::size_t... counts>
    void dispatchRun (std::index_sequence<counts...>, const double* const* inputs, double* const* outputs,
                      std::size_t length) noexcept;
    template <typename V, std::size_t count>
    void runWith (const double* const* inputs, double* const* outputs, std::size_t length) noexcept;

    [[nodiscard]] bool isRunnable() const noexcept
    {
        return compiled && inputNode != 0 && outputNode != 0 && stateCount <= static_cast<std::uint64_t> (maxReactiveStates);
    }
    void factorise();
    void buildStateSpace();
    void measureProbes() noexcept;
    // The companion network's sources on a zeroed right-hand side r: the driven node's voltage
    // through its conductances and every element's history current (historyOf(element index)).
    template <typename HistoryOf>
    void addSourcesToRightHandSide (double* r, const double* voltage, HistoryOf historyOf) const noexcept;
    // A reactive element's history current after a step with these node voltages.
    static double nextHistory (const CircuitElement& element, const double* voltage, double history) noexcept;
    void solve() noexcept;
};
