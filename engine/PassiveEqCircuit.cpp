/*
 * Turns equaliser settings into a compiled circuit in two stages. The first checks the settings,
 * maps amounts to resistances and switched rows to capacitors and an inductor, and returns a plain
 * list of elements. The second replays that list into the caller's record and compiles it. The
 * frequency lookups feed the same rows to both the warping and the capacitor tables, and the
 * engine rate chosen in the first stage is the one the circuit is prepared with, so component
 * values and discretisation agree.
 */
#include "engine/PassiveEqCircuit.h"

#include "engine/ChoiceLists.h"
#include "numeric/FloatBits.h"
#include "numeric/PortableMath.h"

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

// Low-boost capacitor per low-frequency row; the low-attenuation capacitor is a thirtieth of it.
constexpr double lowBoostCapacitors[] { 2.2e-6, 1.1e-6, 5.6e-7, 3.3e-7 };
constexpr double highAttenCapacitors[] { 2.7e-7, 1.35e-7, 6.8e-8 };
// A row that the list accepts also indexes the capacitor table, so the two lengths must stay equal
// when a frequency is added.
static_assert (std::size (lowBoostCapacitors) == choiceLists::lowFrequency.size());
static_assert (std::size (highAttenCapacitors) == choiceLists::highAttenFrequency.size());

// The frequency of a row of a list, or the fallback for a row outside it.
template <std::size_t N>
constexpr double hertzOf (const ChoiceList<N>& list, std::int32_t row, double fallback) noexcept
{
    return list.contains (row) ? list.rows[row].hertz : fallback;
}

constexpr double highBoostTrackOhms = 12000.0;
constexpr double resonatorImpedanceSquared = 12000000.0; // L / C of the high-boost resonator

bool isAmountValid (float amount) noexcept
{
    return quillstone::hasFiniteBits (amount) && amount >= 0.0f && amount <= 10.0f;
}

double clampAmount (float amount) noexcept
{
    const double x = amount;
    if (x < 0.0)
        return 0.0;
    if (x > 10.0)
        return 10.0;
    return x;
}

double atLeastFloor (double value) noexcept
{
    // Keeps a resistor's conductance finite when a potentiometer section shrinks to nothing: at
    // zero boost the section from node 3 to node 6 becomes 0.01 ohms. NaN fails the comparison and
    // also gives the floor.
    return value > 0.01 ? value : 0.01;
}

// The frequency after the bilinear transform's warping, limited to 1 Hz .. 0.45 fs first. The
// tangent is our own, correctly rounded: the C runtime's differs between platforms.
double warpedHz (double f, double fs) noexcept
{
    double limited = f;
    // The tangent has a pole at half the rate, so the limit stays below it: at 8000 Hz a 10 kHz
    // request is treated as 3600 Hz.
    if (limited > 0.45 * fs)
        limited = 0.45 * fs;
    if (limited < 1.0)
        limited = 1.0;
    // At 48 kHz, 10 kHz gives tan (0.6545), about 0.767, and so about 11724 Hz.
    return quillstone::portable::tan (limited * pi / fs) * fs / pi;
}
} // namespace

double lowFrequencyHz (std::int32_t row) noexcept
{
    return hertzOf (choiceLists::lowFrequency, row, 60.0);
}

double highBoostFrequencyHz (std::int32_t row) noexcept
{
    return hertzOf (choiceLists::highBoostFrequency, row, 10000.0);
}

double highAttenFrequencyHz (std::int32_t row) noexcept
{
    return hertzOf (choiceLists::highAttenFrequency, row, 10000.0);
}

bool isValid (const PassiveEqSettings& settings) noexcept
{
    return choiceLists::lowFrequency.contains (settings.lowFrequency)
        && choiceLists::highBoostFrequency.contains (settings.highBoostFrequency)
        && choiceLists::highAttenFrequency.contains (settings.highAttenFrequency)
        && isAmountValid (settings.lowBoost) && isAmountValid (settings.lowAtten)
        && isAmountValid (settings.highBoost) && isAmountValid (settings.highBandwidth)
        && isAmountValid (settings.highAtten);
}

double passiveEqEngineRate (double sampleRate) noexcept
{
    // NaN fails the comparison and gives the floor.
    return sampleRate > RealtimeCircuit::engineSampleRateFloor ? sampleRate : RealtimeCircuit::engineSampleRateFloor;
}

PassiveEqNetwork describePassiveEqNetwork (double sampleRate, const PassiveEqSettings& settings)
{
    if (! isValid (settings))
        throw std::invalid_argument ("Passive EQ parameters are invalid");

    // The warping below must use the rate the circuit will run at, not the requested one.
    const double fs = passiveEqEngineRate (sampleRate);

    // Potentiometer wipers never reach the ends of their tracks.
    const double pB = clampAmount (settings.highBoost) / 10.0 * 0.965;
    const double pA = clampAmount (settings.highAtten) / 10.0 * 0.945;
    const double bw = clampAmount (settings.highBandwidth) / 10.0;

    // Both low-band tapers start at 0 and rise slowly at first: attenuation 5 gives 0.8167 *
    // 0.3375, about 0.276, against 0.69 at 10.
    double x = clampAmount (settings.lowAtten) / 10.0;
    const double tLA = (0.9433333333 - x * 0.2533333333) * ((x * 0.65 + 0.35) * x);
    x = clampAmount (settings.lowBoost) / 10.0;
    const double tLB = (0.95 - x * 0.36) * ((x * 0.65 + 0.35) * x);

    const double omega = warpedHz (highBoostFrequencyHz (settings.highBoostFrequency), fs) * twoPi;
    // Solves omega^2 * L * C = 1 with L / C held fixed, so the resonance moves without changing
    // the branch's characteristic impedance. For 8 kHz at 48 kHz that is about 5.2 nF and 62.5 mH.
    const double cHB = std::sqrt (1.0 / (omega * resonatorImpedanceSquared * omega));
    const double lHB = cHB * resonatorImpedanceSquared;

    const auto lowRow = choiceLists::lowFrequency.contains (settings.lowFrequency) ? settings.lowFrequency : 2;
    const double lowHz = lowFrequencyHz (settings.lowFrequency);
    // Below 1, because warping raises the frequency; shrinking a capacitor by this ratio raises
    // its corner by the amount the bilinear transform later takes back.
    const double rL = lowHz / warpedHz (lowHz, fs);
    const double cLB = lowBoostCapacitors[lowRow];
    const double cLA = cLB / 30.0;

    const auto highAttenRow = choiceLists::highAttenFrequency.contains (settings.highAttenFrequency) ? settings.highAttenFrequency : 1;
    const double highAttenHz = highAttenFrequencyHz (settings.highAttenFrequency);
    const double rH = highAttenHz / warpedHz (highAttenHz, fs);
    const double cHA = highAttenCapacitors[highAttenRow];

    constexpr auto R = CircuitElementKind::Resistor;
    constexpr auto C = CircuitElementKind::Capacitor;
    constexpr auto L = CircuitElementKind::Inductor;
    // Settings change only the values, never the kinds, nodes or order, so circuits built at one
    // rate keep the same topology and state can pass between them.
    return PassiveEqNetwork {
        fs,
        { { R, 1, 3, atLeastFloor ((1.0 - pB) * highBoostTrackOhms) },
          { R, 3, 6, atLeastFloor (pB * highBoostTrackOhms) },
          { C, 3, 4, cHB },
          { L, 4, 5, lHB },
          { R, 5, 6, 390.0 + 3900.0 * bw },
          { R, 6, 7, atLeastFloor (110000.0 * tLA) },
          { C, 6, 7, cLA * rL },
          { R, 7, 2, 1000.0 },
          { R, 2, 8, 10000.0 },
          { R, 8, 0, atLeastFloor (8200.0 * tLB) },
          { C, 8, 0, cLB * rL },
          { R, 6, 9, atLeastFloor ((1.0 - pA) * 1000.0) },
          { R, 9, 8, atLeastFloor (pA * 1000.0) },
          { C, 9, 10, cHA * rH },
          { R, 10, 8, 91.0 } }
    };
}

void buildPassiveEqCircuit (CompiledCircuit& out, double sampleRate, const PassiveEqSettings& settings)
{
    // Comes first because it may throw, and the record must still be untouched then.
    const auto network = describePassiveEqNetwork (sampleRate, settings);

    out.sampleRate = network.sampleRate;
    out.settings = settings;

    auto& circuit = out.circuit;
    circuit.clear();
    circuit.prepare (out.sampleRate);
    // After a clear the new nodes are numbered from 1, as the description numbers them.
    for (std::int32_t n = 1; n < PassiveEqNetwork::nodeCount; ++n)
        circuit.addNode();
    for (const auto& element : network.elements)
        circuit.addElement (element.kind, element.nodeA, element.nodeB, element.value);

    // With all amounts at 0, at DC, 12000 ohms feeds 1000 in parallel with 11000, and the output
    // takes 10/11 of that: about 0.0645, close to this scale.
    out.outputScale = passiveEq::outputScale;
    // Needs the rate, nodes and elements in place. If it throws, the record already holds the new
    // rate and settings.
    circuit.compile (PassiveEqNetwork::inputNode, PassiveEqNetwork::outputNode);
}
