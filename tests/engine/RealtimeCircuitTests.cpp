/*
 * Checks the real-time circuit runner against answers reached another way: a complex-admittance
 * solve, a hand-written difference equation, small networks with known results, and its own probe.
 * Networks are written as lists of parts. makeCircuit compiles such a list into a runner, while
 * analogGain solves it without touching the runner, so an error in one does not hide in the other.
 * The remaining tests read the runner's public fields to pin its limits, its failures, when a
 * circuit counts as compiled, and when state may pass between circuits.
 */
#include "engine/RealtimeCircuit.h"
#include "engine/PassiveEqCircuit.h"

#include "CircuitTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// Node 0 is ground. The value is in ohms, farads or henries depending on kind, because analogGain
// uses it directly as 1/R, sC or 1/(sL).
struct Part
{
    CircuitElementKind kind;
    int a, b;
    double value;
};

// Builds a circuit with `nodes` added nodes and the given elements, compiled at the given rate.
std::unique_ptr<RealtimeCircuit> makeCircuit (double fs, int nodes, const std::vector<Part>& parts, int in, int out)
{
    auto circuit = std::make_unique<RealtimeCircuit>();
    // The order matters: nodes must exist before elements name them, and compile comes last
    // because a later addition takes the circuit out of the compiled state. After clear, ground is
    // already node 0, so the added nodes are numbered 1 to nodes.
    circuit->clear();
    circuit->prepare (fs);
    for (int i = 0; i < nodes; ++i)
        circuit->addNode();
    for (const auto& p : parts)
        circuit->addElement (p.kind, p.a, p.b, p.value);
    circuit->compile (in, out);
    return circuit;
}

// Independent reference: the continuous-time network solved with complex admittances at the
// frequency the trapezoidal rule maps the digital frequency to (s = j 2 fs tan(w / 2 fs)).
std::complex<double> analogGain (double fs, int nodes, const std::vector<Part>& parts, int in, int out, double hz)
{
    using C = std::complex<double>;
    // The tangent stretches the frequency axis more and more towards half the sample rate. At 96
    // kHz, 31000 Hz becomes about 309000 rad/s instead of the plain 2 pi f of about 195000, so
    // without it the high test frequencies would not match.
    const C s (0.0, 2.0 * fs * std::tan (testsignals::pi * hz / fs));
    const int count = nodes + 1;
    std::vector<std::vector<C>> y (count, std::vector<C> (count + 1, C {}));

    for (const auto& p : parts)
    {
        const C admittance = p.kind == CircuitElementKind::Resistor  ? C (1.0 / p.value)
                           : p.kind == CircuitElementKind::Capacitor ? s * p.value
                                                                     : 1.0 / (s * p.value);
        // An element adds its admittance to both diagonal entries and subtracts it from the two
        // that couple its ends. Ground is stamped too; its row and column are passed over when the
        // unknowns are picked.
        y[p.a][p.a] += admittance;
        y[p.b][p.b] += admittance;
        y[p.a][p.b] -= admittance;
        y[p.b][p.a] -= admittance;
    }

    // Unknowns: every node but ground and the input; the input's voltage of 1 moves to the right.
    std::vector<int> unknown;
    for (int node = 1; node < count; ++node)
        if (node != in)
            unknown.push_back (node);

    const auto n = unknown.size();
    std::vector<std::vector<C>> m (n, std::vector<C> (n + 1));
    for (std::size_t r = 0; r < n; ++r)
    {
        for (std::size_t c = 0; c < n; ++c)
            m[r][c] = y[unknown[r]][unknown[c]];
        m[r][n] = -y[unknown[r]][in];
    }

    // Gauss-Jordan elimination with row pivoting: a column is cleared above and below its pivot,
    // so no back substitution is needed and unknown r ends up as m[r][n] / m[r][r]. Columns left
    // of k are already zero in the pivot row, which is why the inner loop may start at k.
    for (std::size_t k = 0; k < n; ++k)
    {
        // Capacitor and inductor admittances have opposite signs, so near resonance a diagonal sum
        // can almost cancel; taking the largest entry as pivot avoids dividing by it.
        std::size_t p = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::abs (m[r][k]) > std::abs (m[p][k]))
                p = r;
        std::swap (m[k], m[p]);
        for (std::size_t r = 0; r < n; ++r)
        {
            if (r == k)
                continue;
            const C f = m[r][k] / m[k][k];
            for (std::size_t c = k; c <= n; ++c)
                m[r][c] -= f * m[k][c];
        }
    }

    // The input is not among the unknowns, so its fixed voltage of 1 is returned here. Ground is
    // not among them either and falls through to the final 0.
    if (out == in)
        return 1.0;
    for (std::size_t r = 0; r < n; ++r)
        if (unknown[r] == out)
            return m[r][n] / m[r][r];
    return 0.0;
}

struct Failure
{
    std::string type;
    std::string message;
};

// Turns the outcome of an action into plain strings that can be compared. invalid_argument,
// out_of_range and length_error are siblings under logic_error, so their order here does not
// matter; a bare logic_error would be reported as "other".
Failure failureOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::invalid_argument& e) { return { "invalid argument", e.what() }; }
    catch (const std::out_of_range& e) { return { "out of range", e.what() }; }
    catch (const std::length_error& e) { return { "length", e.what() }; }
    catch (const std::runtime_error& e) { return { "runtime error", e.what() }; }
    catch (...) { return { "other", "" }; }
    return { "none", "" };
}

constexpr auto R = CircuitElementKind::Resistor;
constexpr auto Cap = CircuitElementKind::Capacitor;
constexpr auto L = CircuitElementKind::Inductor;
} // namespace

TEST (RealtimeCircuit, RunnerMatchesTheContinuousNetworkUnderTheTrapezoidalMapping)
{
    // Six nodes, a resonator, a bridged tee and a floating capacitor pair: every stamp shape.
    const std::vector<Part> parts {
        { R, 1, 2, 1000.0 },  { Cap, 2, 0, 1e-7 },   { L, 2, 3, 0.05 },     { R, 3, 4, 470.0 },
        { Cap, 3, 5, 2.2e-8 }, { R, 5, 4, 2200.0 }, { R, 4, 0, 10000.0 }, { Cap, 1, 6, 4.7e-9 },
        { R, 6, 4, 330.0 },   { L, 6, 0, 0.2 },
    };
    const double fs = 96000.0;

    for (const double hz : { 50.0, 700.0, 2250.0, 9000.0, 31000.0 })
    {
        // A freshly compiled circuit for each frequency means no ringing from the previous tone is
        // left in its states.
        auto circuit = makeCircuit (fs, 6, parts, 1, 4);
        const auto measured = testsignals::measureSineGain ([&] (double x) { return circuit->processSample (x); }, fs, hz, 0.5);
        const auto expected = analogGain (fs, 6, parts, 1, 4, hz);
        EXPECT_NEAR (measured.real(), expected.real(), 1e-7) << hz << " Hz";
        EXPECT_NEAR (measured.imag(), expected.imag(), 1e-7) << hz << " Hz";
    }
}

TEST (RealtimeCircuit, RcLowPassMatchesItsBilinearDifferenceEquation)
{
    const double fs = 48000.0, r = 1000.0, c = 1e-6;
    auto circuit = makeCircuit (fs, 2, { { R, 1, 2, r }, { Cap, 2, 0, c } }, 1, 2);

    // H(z) = (1 + z^-1) / ((1 + 2 RC fs) + (1 - 2 RC fs) z^-1)
    const double k = 2.0 * r * c * fs;
    // Zero history matches a freshly compiled circuit, which starts at rest. With these values k
    // is 96, so the first output for x = 1 is 1 / 97, about 0.0103, and later steps carry over 95
    // / 97 of the previous output.
    double previousIn = 0.0, previousOut = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        const double x = (n % 97 < 40) ? 1.0 : -0.5;
        const double expected = (x + previousIn - (1.0 - k) * previousOut) / (1.0 + k);
        ASSERT_NEAR (circuit->processSample (x), expected, 1e-12) << n;
        previousIn = x;
        // The recurrence is fed its own output, not the circuit's, so a drift in the circuit
        // builds up against it rather than being followed.
        previousOut = expected;
    }
}

TEST (RealtimeCircuit, DegenerateNetworksCompileAsDescribed)
{
    // Only resistors: no state, the output is the divider ratio times the input.
    auto divider = makeCircuit (48000.0, 2, { { R, 1, 2, 3000.0 }, { R, 2, 0, 1000.0 } }, 1, 2);
    EXPECT_EQ (divider->stateCount, 0u);
    EXPECT_DOUBLE_EQ (divider->directGain, 0.25);
    EXPECT_DOUBLE_EQ (divider->processSample (2.0), 0.5);

    // Output read at the driven node: gain 1 and no state reaches the output.
    auto same = makeCircuit (48000.0, 2, { { R, 1, 2, 3000.0 }, { Cap, 2, 0, 1e-6 } }, 1, 1);
    EXPECT_EQ (same->directGain, 1.0);
    for (std::uint64_t j = 0; j < same->stateCount; ++j)
        EXPECT_EQ (same->stateToOutput[j], 0.0);

    // A node no element touches is not solved for and reads 0.
    auto untouched = makeCircuit (48000.0, 3, { { R, 1, 2, 3000.0 }, { R, 2, 0, 1000.0 } }, 1, 3);
    // Ground and the driven node are known and node 3 is left out, so node 2 is the single
    // unknown; -1 marks a node without a row in the system.
    EXPECT_EQ (untouched->solvedNodeCount, 1u);
    EXPECT_EQ (untouched->solveIndex[3], -1);
    EXPECT_EQ (untouched->processSample (1.0), 0.0);

    // An element between ground and the driven node stamps nothing but still holds a state.
    auto shunt = makeCircuit (48000.0, 2, { { R, 1, 2, 1000.0 }, { R, 2, 0, 1000.0 }, { Cap, 1, 0, 1e-6 } }, 1, 2);
    // The source fixes the voltage across the capacitor, so the two equal resistors still give 0.5
    // while the capacitor keeps its own history.
    EXPECT_EQ (shunt->stateCount, 1u);
    EXPECT_DOUBLE_EQ (shunt->directGain, 0.5);

    // A node reached only through reactive elements is solvable.
    auto reactiveOnly = makeCircuit (48000.0, 2, { { Cap, 1, 2, 1e-6 }, { L, 2, 0, 0.1 } }, 1, 2);
    // The trapezoidal rule turns a capacitor or an inductor into a conductance plus a history
    // source, so node 2 has a nonzero diagonal without a resistor.
    EXPECT_EQ (reactiveOnly->solvedNodeCount, 1u);
    EXPECT_EQ (reactiveOnly->stateCount, 2u);
}

TEST (RealtimeCircuit, EqualPivotsKeepTheUpperRow)
{
    // Node 2 touches only node 3, so column 0 holds g and -g: a tie.
    auto circuit = makeCircuit (48000.0, 3, { { R, 2, 3, 100.0 }, { R, 1, 3, 1000.0 }, { R, 3, 0, 1000.0 } }, 1, 3);
    // Node 2's row starts with 0.01 and node 3's with -0.01. Equal magnitudes must not cause a
    // swap, so only a strictly larger entry further down may take the pivot's place.
    EXPECT_EQ (circuit->pivotRow[0], 0);
}

TEST (RealtimeCircuit, RateIsAtLeastTheEngineFloor)
{
    // NaN compares false with everything, so whether a clamp catches it depends on how its
    // comparison is written; here it must land on the floor like zero, negative rates and 7999.
    for (const double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 7999.0, 8000.0 })
    {
        RealtimeCircuit circuit;
        circuit.prepare (rate);
        EXPECT_EQ (circuit.sampleRate, 8000.0) << rate;
    }
    RealtimeCircuit circuit;
    circuit.prepare (96000.0);
    EXPECT_EQ (circuit.sampleRate, 96000.0);
}

// Some cases are wrong in two ways at once, which pins the order of the checks: value first, then
// node numbers, then capacity. Nodes 7 and -1 with value 0 must report the value, and node 9 in a
// full circuit must report the node rather than the length.
TEST (RealtimeCircuit, FailuresCarryTheirCategoryAndMessage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // With ground as node 0, two added nodes allow the numbers 0 to 2, so 3 is already past the
    // end, and 19 added nodes fill all 20 places.
    auto withNodes = [] (int nodes) {
        auto circuit = std::make_unique<RealtimeCircuit>();
        circuit->clear();
        for (int i = 0; i < nodes; ++i)
            circuit->addNode();
        return circuit;
    };
    auto full = [&] {
        auto circuit = withNodes (2);
        for (int i = 0; i < RealtimeCircuit::maxElements; ++i)
            circuit->addResistor (1, 2, 1.0);
        return circuit;
    };

    const char* valueMessage = "Circuit element value must be finite and positive";
    const char* nodeMessage = "Circuit element references an invalid node";

    struct Case
    {
        const char* name;
        std::function<void()> action;
        Failure expected;
    };
    const std::vector<Case> cases {
        { "value 0", [&] { withNodes (2)->addResistor (1, 2, 0.0); }, { "invalid argument", valueMessage } },
        { "value -0", [&] { withNodes (2)->addResistor (1, 2, -0.0); }, { "invalid argument", valueMessage } },
        { "value -1", [&] { withNodes (2)->addCapacitor (1, 2, -1.0); }, { "invalid argument", valueMessage } },
        { "value NaN", [&] { withNodes (2)->addInductor (1, 2, nan); }, { "invalid argument", valueMessage } },
        { "value inf", [&] { withNodes (2)->addResistor (1, 2, inf); }, { "invalid argument", valueMessage } },
        { "value before nodes", [&] { withNodes (2)->addResistor (7, -1, 0.0); }, { "invalid argument", valueMessage } },
        { "node past the end", [&] { withNodes (2)->addResistor (1, 3, 1.0); }, { "out of range", nodeMessage } },
        { "negative node", [&] { withNodes (2)->addResistor (-1, 1, 1.0); }, { "out of range", nodeMessage } },
        { "nodes before capacity", [&] { full()->addResistor (1, 9, 1.0); }, { "out of range", nodeMessage } },
        { "41st element", [&] { full()->addResistor (1, 2, 1.0); }, { "length", "Realtime circuit has too many elements" } },
        { "21st node", [&] { withNodes (19)->addNode(); }, { "length", "Realtime circuit has too many nodes" } },
        { "input 0", [&] { auto c = withNodes (2); c->addResistor (1, 2, 1.0); c->compile (0, 2); },
          { "out of range", "Realtime circuit input or output node is invalid" } },
        { "output past the end", [&] { auto c = withNodes (2); c->addResistor (1, 2, 1.0); c->compile (1, 3); },
          { "out of range", "Realtime circuit input or output node is invalid" } },
        { "17 reactive elements", [&] {
              auto c = withNodes (2);
              c->addResistor (2, 0, 1.0);
              for (int i = 0; i < 17; ++i)
                  c->addCapacitor (1, 2, 1e-6);
              c->compile (1, 2);
          }, { "length", "Realtime circuit has too many reactive states" } },
        { "floating subnetwork", [&] {
              // Nodes 3 and 4 are joined to each other but to nothing else. Their rows become 1,
              // -1 and -1, 1, which cancel to a zero pivot: nothing sets their level against
              // ground.
              auto c = withNodes (4);
              c->addResistor (1, 2, 1.0);
              c->addResistor (2, 0, 1.0);
              c->addResistor (3, 4, 1.0);
              c->compile (1, 2);
          }, { "runtime error", "Realtime circuit matrix is singular" } },
    };

    for (const auto& c : cases)
    {
        const auto got = failureOf (c.action);
        EXPECT_EQ (got.type, c.expected.type) << c.name;
        EXPECT_EQ (got.message, c.expected.message) << c.name;
    }
}

TEST (RealtimeCircuit, CompilesAtEveryDesignLimit)
{
    // 20 nodes in a resistor ladder with 16 capacitors: 19 + 16 = 35 elements, then 5 more.
    auto circuit = std::make_unique<RealtimeCircuit>();
    circuit->clear();
    circuit->prepare (48000.0);
    for (int i = 1; i < RealtimeCircuit::maxNodes; ++i)
        EXPECT_EQ (circuit->addNode(), i);
    for (int node = 1; node < RealtimeCircuit::maxNodes; ++node)
        circuit->addResistor (node, node == RealtimeCircuit::maxNodes - 1 ? 0 : node + 1, 100.0);
    // The capacitors sit on nodes 2 to 17, clear of the driven node 1, so they stamp nodes that
    // are solved for.
    for (int k = 0; k < RealtimeCircuit::maxReactiveStates; ++k)
        circuit->addCapacitor (k + 2, 0, 1e-7);
    while (circuit->elementCount < static_cast<std::uint64_t> (RealtimeCircuit::maxElements))
        circuit->addResistor (1, 19, 1000.0);

    ASSERT_NO_THROW (circuit->compile (1, 10));
    EXPECT_EQ (circuit->nodeCount, 20);
    EXPECT_EQ (circuit->elementCount, 40u);
    EXPECT_EQ (circuit->stateCount, 16u);
    // 20 nodes less ground and the driven node 1 leave 18 to solve.
    EXPECT_EQ (circuit->solvedNodeCount, 18u);
    EXPECT_TRUE (std::isfinite (circuit->processSample (1.0)));
}

TEST (RealtimeCircuit, AnyAdditionReturnsACompiledCircuitToBuilt)
{
    auto circuit = makeCircuit (48000.0, 2, { { R, 1, 2, 1000.0 }, { R, 2, 0, 1000.0 } }, 1, 2);
    EXPECT_TRUE (circuit->compiled);
    circuit->addNode();
    EXPECT_FALSE (circuit->compiled);
    // The old coefficients no longer describe the network, so the circuit falls silent instead of
    // running on with them.
    EXPECT_EQ (circuit->processSample (1.0), 0.0);

    circuit = makeCircuit (48000.0, 2, { { R, 1, 2, 1000.0 }, { R, 2, 0, 1000.0 } }, 1, 2);
    circuit->addResistor (1, 2, 10.0);
    EXPECT_FALSE (circuit->compiled);
}

TEST (RealtimeCircuit, FailedCompileLeavesACircuitThatDoesNotRun)
{
    // Factorised, then refused for its 17 reactive elements: nothing of it may run.
    auto circuit = std::make_unique<RealtimeCircuit>();
    circuit->clear();
    circuit->prepare (48000.0);
    circuit->addNode();
    circuit->addNode();
    circuit->addResistor (1, 2, 1000.0);
    circuit->addResistor (2, 0, 1000.0);
    for (int i = 0; i <= RealtimeCircuit::maxReactiveStates; ++i)
        circuit->addCapacitor (2, 0, 1e-7);

    EXPECT_THROW (circuit->compile (1, 2), std::length_error);
    EXPECT_FALSE (circuit->compiled);
    // Even compared with itself, an uncompiled circuit does not count as a match.
    EXPECT_FALSE (circuit->hasSameTopology (*circuit));
    EXPECT_EQ (circuit->processSample (1.0), 0.0);
}

TEST (RealtimeCircuit, StateTransfersOnlyBetweenSameTopologies)
{
    const std::vector<Part> base { { R, 1, 2, 1000.0 }, { Cap, 2, 0, 1e-6 }, { L, 2, 3, 0.01 }, { R, 3, 0, 50.0 } };
    auto playing = makeCircuit (48000.0, 3, base, 1, 2);
    // Different levels on the two sides leave different values in the two lanes, so a transfer
    // that mixed up the lanes would show.
    for (int n = 0; n < 100; ++n)
        playing->processStereo (1.0, -0.25);

    struct Case
    {
        const char* name;
        std::unique_ptr<RealtimeCircuit> incoming;
        bool transfers;
    };
    // Element values do not belong to the topology: with another resistor and capacitor value the
    // state still passes, as a crossfade between two settings needs.
    auto values = base;
    values[0].value = 220.0;
    values[1].value = 3e-7;
    auto extra = base;
    // One more resistor across node 3 adds no state, yet it changes the element list and so blocks
    // the transfer.
    extra.push_back ({ R, 3, 0, 1e6 });
    auto reordered = base;
    // Swapping the inductor's ends leaves the network electrically the same, but the ends are
    // compared in order, so the state is refused.
    std::swap (reordered[2].a, reordered[2].b);

    std::vector<Case> cases;
    cases.push_back ({ "other values", makeCircuit (48000.0, 3, values, 1, 2), true });
    cases.push_back ({ "extra element", makeCircuit (48000.0, 3, extra, 1, 2), false });
    cases.push_back ({ "other node order", makeCircuit (48000.0, 3, reordered, 1, 2), false });
    cases.push_back ({ "other rate", makeCircuit (48001.0, 3, base, 1, 2), false });
    cases.push_back ({ "other output", makeCircuit (48000.0, 3, base, 1, 3), false });
    cases.push_back ({ "other node count", makeCircuit (48000.0, 4, base, 1, 2), false });

    for (auto& c : cases)
    {
        EXPECT_EQ (c.incoming->transferStateFrom (*playing), c.transfers) << c.name;
        for (std::uint64_t k = 0; k < playing->stateCount; ++k)
            for (int lane = 0; lane < 2; ++lane)
                EXPECT_EQ (c.incoming->state[k][lane], c.transfers ? playing->state[k][lane] : 0.0) << c.name;
    }

    RealtimeCircuit notCompiled;
    EXPECT_FALSE (notCompiled.hasSameTopology (notCompiled));
}

TEST (RealtimeCircuit, MonoRunsLaneZeroAndLeavesLaneOneWhereItWas)
{
    const std::vector<Part> parts { { R, 1, 2, 1000.0 }, { Cap, 2, 0, 1e-6 } };
    auto circuit = makeCircuit (48000.0, 2, parts, 1, 2);
    auto leftOnly = makeCircuit (48000.0, 2, parts, 1, 2);
    // This circuit runs the right channel's signal through its own lane 0 and stands still during
    // the mono stretch. If mono steps moved lane 1, the right output of the final stereo step
    // would no longer equal it.
    auto rightOnly = makeCircuit (48000.0, 2, parts, 1, 2);

    for (int n = 0; n < 10; ++n)
    {
        circuit->processStereo (1.0, 0.5);
        leftOnly->processSample (1.0);
        rightOnly->processSample (0.5);
    }
    for (int n = 0; n < 10; ++n)
    {
        EXPECT_EQ (circuit->processSample (-1.0), leftOnly->processSample (-1.0));
    }
    const auto both = circuit->processStereo (0.25, 0.25);
    EXPECT_EQ (both.first, leftOnly->processSample (0.25));
    EXPECT_EQ (both.second, rightOnly->processSample (0.25));
}

TEST (RealtimeCircuit, UncompiledOrDefaultCircuitIsSilentAndUnchanged)
{
    RealtimeCircuit circuit;
    EXPECT_EQ (circuit.processSample (1.0), 0.0);
    EXPECT_EQ (circuit.processStereo (1.0, 1.0), std::make_pair (0.0, 0.0));
    EXPECT_EQ (circuit.probe (1.0), 0.0);
}

TEST (RealtimeCircuit, CompiledSystemIsWhatOneProbeAtATimeMeasures)
{
    // The compile measures its probes side by side; here they run one after another through
    // probe(), from rest, and every coefficient must come out with the same bits.
    std::vector<std::pair<std::string, std::unique_ptr<RealtimeCircuit>>> cases;
    cases.emplace_back ("RC", makeCircuit (48000.0, 2, { { R, 1, 2, 1000.0 }, { Cap, 2, 0, 1e-7 } }, 1, 2));
    cases.emplace_back ("RLC with a floating-free mesh",
                        makeCircuit (96000.0, 5,
                                     { { R, 1, 2, 600.0 }, { L, 2, 3, 0.02 }, { Cap, 3, 0, 2e-7 }, { R, 3, 4, 47.0 },
                                       { Cap, 4, 5, 1e-8 }, { L, 5, 0, 0.5 }, { R, 2, 5, 1e5 }, { Cap, 1, 4, 3e-9 } },
                                     1, 4));
    auto equaliser = std::make_unique<CompiledCircuit>();
    auto settings = safePassiveEqSettings;
    settings.lowBoost = 6.0f;
    settings.highAtten = 2.5f;
    buildPassiveEqCircuit (*equaliser, 192000.0, settings);
    cases.emplace_back ("equaliser", std::make_unique<RealtimeCircuit> (equaliser->circuit));
    std::vector<Part> ladder;
    for (int node = 1; node < RealtimeCircuit::maxNodes; ++node)
        ladder.push_back ({ R, node, node == RealtimeCircuit::maxNodes - 1 ? 0 : node + 1, 100.0 * node });
    // This gives 6 inductors and 10 capacitors on nodes 2 to 17. Even k goes to ground and odd k
    // to the next node, so both grounded and floating elements occur; the highest node named is
    // 18.
    for (int k = 0; k < RealtimeCircuit::maxReactiveStates; ++k)
        ladder.push_back ({ k % 3 == 0 ? L : Cap, k + 2, k % 2 == 0 ? 0 : k + 3, k % 3 == 0 ? 0.01 : 1e-7 });
    cases.emplace_back ("16 states", makeCircuit (44100.0, RealtimeCircuit::maxNodes - 1, ladder, 1, 10));

    // Comparing bytes makes 0.0 and -0.0 count as different, which == would let through.
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (auto& [name, compiled] : cases)
    {
        auto reference = std::make_unique<RealtimeCircuit> (*compiled);
        const auto count = reference->stateCount;
        reference->resetState();
        // With the states at zero and an input of 1, the returned output is the direct gain, and
        // the histories the reactive elements then hold are the input's share of each next state.
        EXPECT_TRUE (same (reference->probe (1.0), compiled->directGain)) << name;
        for (std::uint64_t k = 0; k < count; ++k)
            EXPECT_TRUE (same (reference->elements[reference->stateElement[k]].history, compiled->inputToState[k])) << name;

        for (std::uint64_t j = 0; j < count; ++j)
        {
            reference->resetState();
            // A 1 in a single state with zero input isolates one column: the output is
            // stateToOutput[j] and the new histories are column j of stateMatrix, whose rows are
            // the next states. The reset comes first because the previous probe has left history
            // in the elements.
            reference->elements[reference->stateElement[j]].history = 1.0;
            EXPECT_TRUE (same (reference->probe (0.0), compiled->stateToOutput[j])) << name << " state " << j;
            for (std::uint64_t k = 0; k < count; ++k)
                EXPECT_TRUE (same (reference->elements[reference->stateElement[k]].history, compiled->stateMatrix[k][j]))
                    << name << " A[" << k << "][" << j << "]";
        }

        // The compile leaves the run-time part at rest.
        for (std::uint64_t e = 0; e < compiled->elementCount; ++e)
            EXPECT_EQ (compiled->elements[e].history, 0.0) << name;
        for (int i = 0; i < RealtimeCircuit::maxNodes; ++i)
            EXPECT_TRUE (compiled->rhs[i] == 0.0 && compiled->solution[i] == 0.0 && compiled->nodeVoltage[i] == 0.0) << name;
    }
}
