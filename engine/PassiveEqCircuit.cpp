#include "engine/PassiveEqCircuit.h"

#include "engine/ChoiceLists.h"
#include "engine/FloatBits.h"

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
    return value > 0.01 ? value : 0.01;
}

// The frequency after the bilinear transform's warping, limited to 1 Hz .. 0.45 fs first.
double warpedHz (double f, double fs) noexcept
{
    double limited = f;
    if (limited > 0.45 * fs)
        limited = 0.45 * fs;
    if (limited < 1.0)
        limited = 1.0;
    return std::tan (limited * pi / fs) * fs / pi;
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

void buildPassiveEqCircuit (CompiledCircuit& out, double sampleRate, const PassiveEqSettings& settings)
{
    if (! isValid (settings))
        throw std::invalid_argument ("Passive EQ parameters are invalid");

    out.sampleRate = sampleRate > RealtimeCircuit::engineSampleRateFloor ? sampleRate
                                                                          : RealtimeCircuit::engineSampleRateFloor;
    out.settings = settings;

    auto& circuit = out.circuit;
    circuit.clear();
    circuit.prepare (out.sampleRate);
    const double fs = circuit.sampleRate;

    const auto input = circuit.addNode();
    const auto output = circuit.addNode();

    // Potentiometer wipers never reach the ends of their tracks.
    const double pB = clampAmount (settings.highBoost) / 10.0 * 0.965;
    const double pA = clampAmount (settings.highAtten) / 10.0 * 0.945;
    const double bw = clampAmount (settings.highBandwidth) / 10.0;

    double x = clampAmount (settings.lowAtten) / 10.0;
    const double tLA = (0.9433333333 - x * 0.2533333333) * ((x * 0.65 + 0.35) * x);
    x = clampAmount (settings.lowBoost) / 10.0;
    const double tLB = (0.95 - x * 0.36) * ((x * 0.65 + 0.35) * x);

    const double omega = warpedHz (highBoostFrequencyHz (settings.highBoostFrequency), fs) * twoPi;
    const double cHB = std::sqrt (1.0 / (omega * resonatorImpedanceSquared * omega));
    const double lHB = cHB * resonatorImpedanceSquared;

    const auto lowRow = choiceLists::lowFrequency.contains (settings.lowFrequency) ? settings.lowFrequency : 2;
    const double lowHz = lowFrequencyHz (settings.lowFrequency);
    const double rL = lowHz / warpedHz (lowHz, fs);
    const double cLB = lowBoostCapacitors[lowRow];
    const double cLA = cLB / 30.0;

    const auto highAttenRow = choiceLists::highAttenFrequency.contains (settings.highAttenFrequency) ? settings.highAttenFrequency : 1;
    const double highAttenHz = highAttenFrequencyHz (settings.highAttenFrequency);
    const double rH = highAttenHz / warpedHz (highAttenHz, fs);
    const double cHA = highAttenCapacitors[highAttenRow];

    std::int32_t node[11] { 0, input, output };
    for (int n = 3; n <= 10; ++n)
        node[n] = circuit.addNode();

    circuit.addResistor (node[1], node[3], atLeastFloor ((1.0 - pB) * highBoostTrackOhms));
    circuit.addResistor (node[3], node[6], atLeastFloor (pB * highBoostTrackOhms));
    circuit.addCapacitor (node[3], node[4], cHB);
    circuit.addInductor (node[4], node[5], lHB);
    circuit.addResistor (node[5], node[6], 390.0 + 3900.0 * bw);
    circuit.addResistor (node[6], node[7], atLeastFloor (110000.0 * tLA));
    circuit.addCapacitor (node[6], node[7], cLA * rL);
    circuit.addResistor (node[7], node[2], 1000.0);
    circuit.addResistor (node[2], node[8], 10000.0);
    circuit.addResistor (node[8], node[0], atLeastFloor (8200.0 * tLB));
    circuit.addCapacitor (node[8], node[0], cLB * rL);
    circuit.addResistor (node[6], node[9], atLeastFloor ((1.0 - pA) * 1000.0));
    circuit.addResistor (node[9], node[8], atLeastFloor (pA * 1000.0));
    circuit.addCapacitor (node[9], node[10], cHA * rH);
    circuit.addResistor (node[10], node[8], 91.0);

    out.outputScale = passiveEq::outputScale;
    circuit.compile (input, output);
}
