/*
 * Builds a netlist, factorises its nodal matrix and reduces the result to state-space matrices by
 * applying unit sources. Callers clear, prepare, add nodes and elements, then compile; a change to
 * the netlist or rate withdraws the compiled flag until the next successful compile. The single
 * probe and the side-by-side probes share the helpers that apply sources and update histories.
 * Probing by hand advances the elements' history currents, whereas sample processing advances the
 * separate state lanes.
 */
#include "engine/RealtimeCircuit.h"

#include "numeric/FloatBits.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

static_assert (std::is_trivially_copyable_v<RealtimeCircuit>, "circuits are copied whole between threads");

namespace
{
// The trapezoidal rule gives a capacitor 2 C fs and an inductor 1 / (2 L fs). For example, 2.2e-6
// farads at 48000 Hz becomes 0.2112 siemens.
double companionConductance (CircuitElementKind kind, double value, double sampleRate) noexcept
{
    switch (kind)
    {
        case CircuitElementKind::Resistor:  return 1.0 / value;
        case CircuitElementKind::Capacitor: return (value + value) * sampleRate;
        case CircuitElementKind::Inductor:  return 1.0 / ((value + value) * sampleRate);
    }
    return 0.0;
}

double atLeastEngineFloor (double sampleRate) noexcept
{
    // NaN fails the comparison and gives the floor.
    return sampleRate > RealtimeCircuit::engineSampleRateFloor ? sampleRate : RealtimeCircuit::engineSampleRateFloor;
}
} // namespace

// Old array entries stay in place, but the counts bound what is read and addElement overwrites an
// entry before counting it. The sample rate and the run-time state are kept.
void RealtimeCircuit::clear() noexcept
{
    nodeCount = 1;
    elementCount = 0;
    compiled = false;
}

void RealtimeCircuit::prepare (double newSampleRate) noexcept
{
    // The companion conductances and the measured matrices depend on the rate, so the old ones may
    // no longer be run.
    compiled = false;
    sampleRate = atLeastEngineFloor (newSampleRate);
    resetState();
}

std::int32_t RealtimeCircuit::addNode()
{
    // Ground takes one place, so after a clear 19 calls succeed, returning 1 to 19.
    if (nodeCount >= maxNodes)
        throw std::length_error ("Realtime circuit has too many nodes");

    compiled = false;
    return nodeCount++;
}

void RealtimeCircuit::addResistor (std::int32_t a, std::int32_t b, double ohms)
{
    addElement (CircuitElementKind::Resistor, a, b, ohms);
}

void RealtimeCircuit::addCapacitor (std::int32_t a, std::int32_t b, double farads)
{
    addElement (CircuitElementKind::Capacitor, a, b, farads);
}

void RealtimeCircuit::addInductor (std::int32_t a, std::int32_t b, double henries)
{
    addElement (CircuitElementKind::Inductor, a, b, henries);
}

void RealtimeCircuit::addElement (CircuitElementKind kind, std::int32_t a, std::int32_t b, double value)
{
    // Resistor and inductor conductances divide by the value, so zero must be refused. All the
    // checks come before the first write, so a throw leaves the netlist and the compiled flag
    // unchanged.
    if (! quillstone::hasFiniteBits (value) || value <= 0.0)
        throw std::invalid_argument ("Circuit element value must be finite and positive");

    if (a < 0 || a >= nodeCount || b < 0 || b >= nodeCount)
        throw std::out_of_range ("Circuit element references an invalid node");

    if (elementCount >= static_cast<std::uint64_t> (maxElements))
        throw std::length_error ("Realtime circuit has too many elements");

    elements[elementCount] = CircuitElement { kind, a, b, value, 0.0, 0.0 };
    ++elementCount;
    compiled = false;
}

void RealtimeCircuit::compile (std::int32_t newInputNode, std::int32_t newOutputNode)
{
    // Ground can be neither driven nor read. This check precedes the flag change, so a bad node
    // number leaves an earlier compile runnable. Input and output may be the same node.
    if (! (newInputNode > 0 && newInputNode < nodeCount && newOutputNode > 0 && newOutputNode < nodeCount))
        throw std::out_of_range ("Realtime circuit input or output node is invalid");

    // Runnable again only once every step below has succeeded.
    compiled = false;
    inputNode = newInputNode;
    outputNode = newOutputNode;

    factorise();
    buildStateSpace();
}

void RealtimeCircuit::factorise()
{
    // The driven node's voltage is known, so it is no unknown of the system. A node that no
    // element touches is left out too, because its all-zero row would make the matrix singular.
    bool driven[maxNodes] {};
    bool touched[maxNodes] {};
    driven[inputNode] = true;

    solvedNodeCount = 0;
    for (auto& index : solveIndex)
        index = -1;
    std::memset (matrix, 0, sizeof matrix);

    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        auto& element = elements[e];
        element.conductance = companionConductance (element.kind, element.value, sampleRate);
        if (element.nodeA != 0)
            touched[element.nodeA] = true;
        if (element.nodeB != 0)
            touched[element.nodeB] = true;
    }

    for (std::int32_t node = 1; node < nodeCount; ++node)
    {
        if (touched[node] && ! driven[node])
        {
            solveIndex[node] = static_cast<std::int32_t> (solvedNodeCount);
            solvedNode[solvedNodeCount] = node;
            ++solvedNodeCount;
        }
    }

    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        const auto& element = elements[e];
        // An element between two unknown nodes adds g to both diagonals and subtracts it from both
        // off-diagonal entries. If only one end is unknown, only that diagonal gets g; the known
        // voltage's share goes to the right-hand side later.
        const auto g = element.conductance;
        const auto i = solveIndex[element.nodeA];
        const auto j = solveIndex[element.nodeB];

        if (i >= 0)
        {
            matrix[i][i] += g;
            if (j >= 0)
            {
                matrix[i][j] -= g;
                matrix[j][j] += g;
                matrix[j][i] -= g;
            }
        }
        else if (j >= 0)
        {
            matrix[j][j] += g;
        }
    }

    const auto n = static_cast<int> (solvedNodeCount);
    for (int k = 0; k < n; ++k)
    {
        // Partial pivoting takes the largest magnitude in the rest of the column, which limits the
        // growth of rounding errors.
        int p = k;
        double best = std::fabs (matrix[k][k]);
        for (int r = k + 1; r < n; ++r)
        {
            const double magnitude = std::fabs (matrix[r][k]);
            if (magnitude > best)
            {
                p = r;
                best = magnitude;
            }
        }

        // Written so that a NaN pivot is refused as well.
        if (! (best >= singularPivotThreshold))
            throw std::runtime_error ("Realtime circuit matrix is singular");

        // Whole rows are swapped, including the multipliers already stored to the left. That is
        // what lets a solve apply all recorded swaps first and then run forward substitution
        // uninterrupted.
        pivotRow[k] = p;
        if (p != k)
            for (int c = 0; c < n; ++c)
                std::swap (matrix[k][c], matrix[p][c]);

        for (int r = k + 1; r < n; ++r)
        {
            // The multiplier takes the place of the entry it eliminates. The matrix ends up
            // holding L below the diagonal, with its ones implied, and U on and above it.
            matrix[r][k] = matrix[r][k] / matrix[k][k];
            for (int c = k + 1; c < n; ++c)
                matrix[r][c] -= matrix[r][k] * matrix[k][c];
        }
    }
}

void RealtimeCircuit::buildStateSpace()
{
    stateCount = 0;
    std::memset (stateMatrix, 0, sizeof stateMatrix);
    std::memset (inputToState, 0, sizeof inputToState);
    std::memset (stateToOutput, 0, sizeof stateToOutput);

    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        if (elements[e].kind == CircuitElementKind::Resistor)
            continue;

        if (stateCount >= static_cast<std::uint64_t> (maxReactiveStates))
            throw std::length_error ("Realtime circuit has too many reactive states");

        // States are numbered in the order in which the reactive elements were added. In the
        // passive equaliser, states 0 to 4 belong to elements 2, 3, 6, 10 and 13.
        stateElement[stateCount] = e;
        ++stateCount;
    }

    // Nothing below can fail; the probes run the compiled circuit.
    compiled = true;
    measureProbes();
    // The probes work in local arrays, so this clears what earlier running left in the histories
    // and state lanes.
    resetState();
}

// Balances the currents at each unknown node. History current flows from nodeA to nodeB, so it is
// subtracted at A and added at B. The driven node's voltage must already be in voltage when this
// is called.
template <typename HistoryOf>
void RealtimeCircuit::addSourcesToRightHandSide (double* r, const double* voltage, HistoryOf historyOf) const noexcept
{
    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        const auto& element = elements[e];
        const auto g = element.conductance;
        const auto h = historyOf (e);
        const auto a = element.nodeA;
        const auto b = element.nodeB;
        const auto i = solveIndex[a];
        const auto j = solveIndex[b];

        if (i >= 0)
        {
            // Every terminal counts as touched, so a terminal without a solve index is either
            // ground, which contributes nothing, or the driven node.
            if (j < 0 && b != 0)
                r[i] += voltage[b] * g;
            r[i] -= h;
        }
        if (j >= 0)
        {
            if (i < 0 && a != 0)
                r[j] += voltage[a] * g;
            r[j] += h;
        }
    }
}

// Callers pass reactive elements only; anything but a capacitor takes the inductor branch.
double RealtimeCircuit::nextHistory (const CircuitElement& element, const double* voltage, double history) noexcept
{
    // Trapezoidal rule: a capacitor takes -2 vd - h, an inductor 2 vd + h.
    const double vd = (voltage[element.nodeA] - voltage[element.nodeB]) * element.conductance;
    const double t = vd + history;
    // With vd = 0.2 and a history of 0.1, t is 0.3: a capacitor gets -0.5 and an inductor 0.5.
    return element.kind == CircuitElementKind::Capacitor ? -t - vd : vd + t;
}

// The network is linear, so its response to one unit source is one column of the system. Probe 0
// yields B and D, and probe 1 + j yields column j of A and entry j of C. Five states need six
// probes.
void RealtimeCircuit::measureProbes() noexcept
{
    // Probe 0 drives the input with 1 from rest; probe 1 + j starts from rest but for a history
    // current of 1 in state j, with the input at 0. Each probe is exactly what probe() computes on
    // a circuit reset to that start, operation for operation; the probes are only run side by
    // side, so that their solves' dependency chains overlap.
    const auto probes = stateCount + 1;
    const auto n = static_cast<int> (solvedNodeCount);
    double columns[maxReactiveStates + 1][maxNodes];

    const auto inputOf = [] (std::uint64_t p) { return p == 0 ? 1.0 : 0.0; };
    const auto startHistoryOf = [this] (std::uint64_t p, std::uint64_t e) {
        return p > 0 && stateElement[p - 1] == e ? 1.0 : 0.0;
    };

    for (std::uint64_t p = 0; p < probes; ++p)
    {
        double voltage[maxNodes] {};
        voltage[inputNode] = inputOf (p);
        double* r = columns[p];
        for (int k = 0; k < n; ++k)
            r[k] = 0.0;
        addSourcesToRightHandSide (r, voltage, [&] (std::uint64_t e) { return startHistoryOf (p, e); });
    }

    // solve(), for every probe at each step.
    for (std::uint64_t p = 0; p < probes; ++p)
        for (int k = 0; k < n; ++k)
            if (pivotRow[k] != k)
                std::swap (columns[p][k], columns[p][pivotRow[k]]);
    for (int r = 0; r < n; ++r)
        for (std::uint64_t p = 0; p < probes; ++p)
        {
            double* s = columns[p];
            // The products are summed first and subtracted once, as in solve(). Subtracting them
            // one at a time could round differently and break the bit-for-bit match with probe().
            double sum = 0.0;
            for (int c = 0; c < r; ++c)
                sum += matrix[r][c] * s[c];
            s[r] -= sum;
        }
    for (int r = n - 1; r >= 0; --r)
        for (std::uint64_t p = 0; p < probes; ++p)
        {
            double* s = columns[p];
            double sum = 0.0;
            for (int c = r + 1; c < n; ++c)
                sum += matrix[r][c] * s[c];
            s[r] -= sum;
            s[r] = s[r] / matrix[r][r];
        }

    // The history update of every state's element, and the output.
    for (std::uint64_t p = 0; p < probes; ++p)
    {
        double voltage[maxNodes] {};
        voltage[inputNode] = inputOf (p);
        for (int i = 0; i < n; ++i)
            voltage[solvedNode[i]] = columns[p][i];

        // The array starts at zero and holds the driven voltage, so an output node that is also
        // the input reads the input, and one that no element touches reads 0.
        const double output = voltage[outputNode];
        if (p == 0)
            directGain = output;
        else
            stateToOutput[p - 1] = output;

        for (std::uint64_t k = 0; k < stateCount; ++k)
        {
            const auto& element = elements[stateElement[k]];
            const double history = nextHistory (element, voltage, startHistoryOf (p, stateElement[k]));
            // Row k is the state being updated and column p - 1 the state that was set to 1.
            if (p == 0)
                inputToState[k] = history;
            else
                stateMatrix[k][p - 1] = history;
        }
    }
}

void RealtimeCircuit::resetState() noexcept
{
    // Matrices, conductances and the compiled flag are kept, so a compiled circuit can run again
    // from rest at once.
    for (std::uint64_t e = 0; e < elementCount; ++e)
        elements[e].history = 0.0;

    std::memset (nodeVoltage, 0, sizeof nodeVoltage);
    std::memset (rhs, 0, sizeof rhs);
    std::memset (solution, 0, sizeof solution);
    std::memset (state, 0, sizeof state);
    std::memset (nextState, 0, sizeof nextState);
}

void RealtimeCircuit::solve() noexcept
{
    const auto n = static_cast<int> (solvedNodeCount);
    double* s = solution;

    for (int k = 0; k < n; ++k)
        s[k] = rhs[k];

    // The swaps must be replayed in ascending k, as the factorisation made them, since a later
    // swap may move a row that an earlier one placed.
    for (int k = 0; k < n; ++k)
        if (pivotRow[k] != k)
            std::swap (s[k], s[pivotRow[k]]);

    for (int r = 0; r < n; ++r)
    {
        double sum = 0.0;
        for (int c = 0; c < r; ++c)
            sum += matrix[r][c] * s[c];
        s[r] -= sum;
    }

    // Back substitution starts at the last row, whose only unknown is its own, and divides by the
    // diagonal of U. The forward pass needed no division because L has ones there.
    for (int r = n - 1; r >= 0; --r)
    {
        double sum = 0.0;
        for (int c = r + 1; c < n; ++c)
            sum += matrix[r][c] * s[c];
        s[r] -= sum;
        s[r] = s[r] / matrix[r][r];
    }

    // Only solved nodes are written, so the driven voltage set by probe() survives for the history
    // update.
    for (int i = 0; i < n; ++i)
        nodeVoltage[solvedNode[i]] = s[i];
}

double RealtimeCircuit::probe (double u) noexcept
{
    if (! isRunnable())
        return 0.0;

    std::memset (nodeVoltage, 0, sizeof nodeVoltage);
    // The input has to be in place before the sources are added, because they read it from
    // nodeVoltage.
    nodeVoltage[inputNode] = u;
    for (std::uint64_t k = 0; k < solvedNodeCount; ++k)
        rhs[k] = 0.0;

    addSourcesToRightHandSide (rhs, nodeVoltage, [this] (std::uint64_t e) { return elements[e].history; });

    solve();

    // Histories change only after the solve, as the right-hand side needed their old values.
    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        auto& element = elements[e];
        if (element.kind == CircuitElementKind::Resistor)
            continue;

        element.history = nextHistory (element, nodeVoltage, element.history);
    }

    return nodeVoltage[outputNode];
}

bool RealtimeCircuit::hasSameTopology (const RealtimeCircuit& other) const noexcept
{
    if (! compiled || ! other.compiled)
        return false;

    if (std::memcmp (&sampleRate, &other.sampleRate, sizeof sampleRate) != 0)
        return false;

    if (nodeCount != other.nodeCount || elementCount != other.elementCount || stateCount != other.stateCount
        || inputNode != other.inputNode || outputNode != other.outputNode)
        return false;

    // Elements are compared by position, so the same network added in another order does not
    // match. State k belongs to the k-th reactive element, and a different order would hand states
    // to the wrong elements.
    for (std::uint64_t e = 0; e < elementCount; ++e)
    {
        const auto& mine = elements[e];
        const auto& theirs = other.elements[e];
        if (mine.kind != theirs.kind || mine.nodeA != theirs.nodeA || mine.nodeB != theirs.nodeB)
            return false;
    }

    return true;
}

bool RealtimeCircuit::transferStateFrom (const RealtimeCircuit& previous) noexcept
{
    // Element values may differ, so a circuit rebuilt with other amounts carries on from the old
    // state. On a mismatch the circuit starts from rest, and the return value says so.
    if (! hasSameTopology (previous))
    {
        resetState();
        return false;
    }

    // Only the state lanes are taken over; the elements' history currents, which only probe()
    // uses, stay as they are here.
    std::memcpy (state, previous.state, sizeof state);
    std::memcpy (nextState, previous.nextState, sizeof nextState);
    return true;
}
