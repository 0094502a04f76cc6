/*
 * Checks the circuit that is built from a set of equaliser knobs, from the outside in. Measured
 * sine levels are held against reference curves, then the network's fixed shape and the element
 * values behind the knobs are inspected directly. The remaining tests cover the limits: a boost
 * frequency above what the sample rate can carry, settings that must be refused without touching
 * an earlier build, and table lookups outside their range. Element numbers are written out as
 * constants, so a change to the order of the network's elements means changing these tests too.
 */
#include "engine/PassiveEqCircuit.h"

#include "CircuitTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
PassiveEqSettings with (void (*change) (PassiveEqSettings&))
{
    auto settings = safePassiveEqSettings;
    change (settings);
    return settings;
}

// Builds a new circuit for each call, so no state carries over between cases. The sine runs for
// one second before the measurement, which lets the circuit's transients die away.
double responseDb (const PassiveEqSettings& settings, double fs, double hz)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    buildPassiveEqCircuit (*compiled, fs, settings);
    const auto gain = testsignals::measureSineGain ([&] (double x) { return compiled->processSample (x); }, fs, hz, 1.0);
    return testsignals::toDb (std::abs (gain));
}
} // namespace

TEST (PassiveEqCircuit, ResponseMatchesTheReferenceCurves)
{
    struct Case
    {
        const char* name;
        PassiveEqSettings settings;
        double fs;
        double hz;
        double expectedDb;
    };

    const auto lowBoost = with ([] (PassiveEqSettings& s) { s.lowBoost = 10.0f; });
    const auto lowAtten = with ([] (PassiveEqSettings& s) { s.lowAtten = 10.0f; });
    const auto lowBoth = with ([] (PassiveEqSettings& s) { s.lowBoost = 10.0f; s.lowAtten = 10.0f; });
    const auto highBoost = with ([] (PassiveEqSettings& s) { s.highBoost = 10.0f; });
    const auto highAtten = with ([] (PassiveEqSettings& s) { s.highAtten = 10.0f; });

    // The 48 kHz rows expect the same levels as their 192 kHz partners, 11.89 dB at 8 kHz and
    // -13.84 dB at 10 kHz, so the sample rate must not shift the response at these frequencies.
    const std::vector<Case> cases {
        { "flat", safePassiveEqSettings, 192000.0, 20.0, -0.0065 },
        { "flat", safePassiveEqSettings, 192000.0, 1000.0, -0.0065 },
        { "flat", safePassiveEqSettings, 192000.0, 20000.0, -0.0065 },
        { "low boost", lowBoost, 192000.0, 20.0, 13.64 },
        { "low boost", lowBoost, 192000.0, 60.0, 12.07 },
        { "low boost", lowBoost, 192000.0, 200.0, 6.32 },
        { "low boost", lowBoost, 192000.0, 1000.0, 0.61 },
        { "low atten", lowAtten, 192000.0, 20.0, -17.22 },
        { "low atten", lowAtten, 192000.0, 60.0, -16.28 },
        { "low atten", lowAtten, 192000.0, 1000.0, -2.22 },
        { "low boost and atten", lowBoth, 192000.0, 20.0, 12.41 },
        { "low boost and atten", lowBoth, 192000.0, 1000.0, -3.43 },
        { "high boost", highBoost, 192000.0, 8000.0, 11.89 },
        { "high boost", highBoost, 192000.0, 4000.0, 7.43 },
        { "high boost", highBoost, 192000.0, 20000.0, 5.54 },
        { "high boost at 48 kHz", highBoost, 48000.0, 8000.0, 11.89 },
        { "high atten", highAtten, 192000.0, 10000.0, -13.84 },
        { "high atten at 48 kHz", highAtten, 48000.0, 10000.0, -13.84 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (responseDb (c.settings, c.fs, c.hz), c.expectedDb, 0.05) << c.name << " at " << c.hz << " Hz, fs " << c.fs;
}

TEST (PassiveEqCircuit, BuildsTheFixedNetworkWhateverTheSettings)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    // The second record sits at the edges of the knob ranges. Counts, node numbers and the order
    // of state elements must still match, because the knobs may change element values but not the
    // network.
    for (const auto& settings : { safePassiveEqSettings, PassiveEqSettings { 0, 10.0f, 10.0f, 6, 10.0f, 0.0f, 2, 10.0f } })
    {
        buildPassiveEqCircuit (*compiled, 96000.0, settings);
        const auto& circuit = compiled->circuit;
        EXPECT_TRUE (circuit.compiled);
        EXPECT_EQ (circuit.nodeCount, 11);
        EXPECT_EQ (circuit.elementCount, 15u);
        EXPECT_EQ (circuit.stateCount, 5u);
        EXPECT_EQ (circuit.solvedNodeCount, 9u);
        EXPECT_EQ (circuit.inputNode, 1);
        EXPECT_EQ (circuit.outputNode, 2);
        // The elements that carry state, in ascending order. Of these, 2 and 3 are the capacitor
        // and inductor of the high-boost resonator.
        const std::uint64_t reactive[] { 2, 3, 6, 10, 13 };
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (circuit.stateElement[k], reactive[k]);
        EXPECT_EQ (compiled->outputScale, 0.0645652819565863);
        EXPECT_EQ (compiled->sampleRate, 96000.0);
        EXPECT_EQ (compiled->settings, settings);
    }
}

TEST (PassiveEqCircuit, ElementValuesFollowTheKnobs)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    auto settings = safePassiveEqSettings;

    settings.highBandwidth = 0.0f;
    buildPassiveEqCircuit (*compiled, 192000.0, settings);
    // The bandwidth knob moves this element from 390 at 0 to 4290 at 10, a span of 3900.
    EXPECT_DOUBLE_EQ (compiled->circuit.elements[4].value, 390.0);
    // Amounts at 0: tapers and the upper high-boost leg give the floors and full tracks.
    EXPECT_EQ (compiled->circuit.elements[1].value, 0.01);
    EXPECT_EQ (compiled->circuit.elements[5].value, 0.01);
    EXPECT_EQ (compiled->circuit.elements[9].value, 0.01);
    EXPECT_DOUBLE_EQ (compiled->circuit.elements[0].value, 12000.0);

    settings.highBandwidth = 10.0f;
    settings.lowAtten = 10.0f;
    settings.lowBoost = 10.0f;
    buildPassiveEqCircuit (*compiled, 192000.0, settings);
    EXPECT_DOUBLE_EQ (compiled->circuit.elements[4].value, 4290.0);
    EXPECT_NEAR (compiled->circuit.elements[5].value, 110000.0 * 0.69, 1e-3); // low-attenuation taper at 10
    EXPECT_NEAR (compiled->circuit.elements[9].value, 8200.0 * 0.59, 1e-9);   // low-boost taper at 10

    // The resonator keeps its impedance and resonates at the warped boost frequency.
    const double fs = 192000.0;
    // Warping raises the frequency slightly to make up for the sample rate: 8000 Hz at 192 kHz
    // becomes about 8046 Hz, and the resonator is tuned to that.
    const double warped = std::tan (8000.0 * testsignals::pi / fs) * fs / testsignals::pi;
    const double c = compiled->circuit.elements[2].value, l = compiled->circuit.elements[3].value;
    EXPECT_NEAR (1.0 / std::sqrt (l * c), 2.0 * testsignals::pi * warped, 1e-6);
    // Only the product of l and c follows the warped frequency. Their ratio stays fixed, giving an
    // impedance of about 3464 whatever the rate.
    EXPECT_NEAR (std::sqrt (l / c), std::sqrt (12000000.0), 1e-9);
}

TEST (PassiveEqCircuit, FrequencyLimitKeepsTheWarpFiniteAtTheLowestRate)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    auto settings = safePassiveEqSettings;
    settings.highBoostFrequency = 6; // 16 kHz at an 8 kHz engine rate
    settings.highAttenFrequency = 2;
    // The requested rate of 1000 is raised to 8000, and everything below is worked out from the
    // raised rate.
    buildPassiveEqCircuit (*compiled, 1000.0, settings);
    EXPECT_EQ (compiled->sampleRate, 8000.0);

    const double c = compiled->circuit.elements[2].value, l = compiled->circuit.elements[3].value;
    // The frequency is limited to 3600 Hz here, 0.45 of the rate, which stays below the tangent's
    // pole at half the rate and warps to about 16078 Hz. Unlimited, 16 kHz would give tan (2 pi),
    // practically zero, and no usable tuning.
    const double warped3600 = std::tan (3600.0 * testsignals::pi / 8000.0) * 8000.0 / testsignals::pi;
    EXPECT_NEAR (1.0 / std::sqrt (l * c), 2.0 * testsignals::pi * warped3600, 1e-6);
    // Alternating between 1 and -1 is the highest frequency the rate can carry, 4000 Hz at 8 kHz,
    // played at full scale.
    for (int n = 0; n < 1000; ++n)
        ASSERT_TRUE (std::isfinite (compiled->processSample (n % 2 == 0 ? 1.0 : -1.0)));
}

TEST (PassiveEqCircuit, InvalidSettingsAreRefusedBeforeAnythingIsBuilt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        PassiveEqSettings settings;
        bool valid;
    };
    // The fields are an index, two amounts, an index, two amounts, an index and one amount.
    // Amounts run from 0 to 10 inclusive. Negative zero passes because it compares equal to 0,
    // while -1e-30 is already too low. NaN must be refused although it compares false with both
    // limits.
    const std::vector<Case> cases {
        { "safe", safePassiveEqSettings, true },
        { "edges", { 0, -0.0f, 10.0f, 6, 0.0f, 10.0f, 2, 10.0f }, true },
        { "lowFrequency 4", { 4, 0, 0, 3, 0, 5, 1, 0 }, false },
        { "lowFrequency -1", { -1, 0, 0, 3, 0, 5, 1, 0 }, false },
        { "highBoostFrequency 7", { 2, 0, 0, 7, 0, 5, 1, 0 }, false },
        { "highAttenFrequency 3", { 2, 0, 0, 3, 0, 5, 3, 0 }, false },
        { "amount 10.0001", { 2, 10.0001f, 0, 3, 0, 5, 1, 0 }, false },
        { "amount below -0", { 2, 0, -1e-30f, 3, 0, 5, 1, 0 }, false },
        { "amount NaN", { 2, 0, 0, 3, nan, 5, 1, 0 }, false },
        { "amount inf", { 2, 0, 0, 3, 0, inf, 1, 0 }, false },
        { "amount -inf", { 2, 0, 0, 3, 0, 5, 1, -inf }, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isValid (c.settings), c.valid) << c.name;
        if (c.valid)
            continue;

        // A record holding an earlier build: a refused build must leave it as it was.
        auto compiled = std::make_unique<CompiledCircuit>();
        // Built at 96 kHz while the refused build asks for 48 kHz, so a rate written before the
        // check would be noticed.
        buildPassiveEqCircuit (*compiled, 96000.0, safePassiveEqSettings);
        const auto before = std::make_unique<CompiledCircuit> (*compiled);
        try
        {
            buildPassiveEqCircuit (*compiled, 48000.0, c.settings);
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the comparisons below still run.
            ADD_FAILURE() << c.name << " built";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Passive EQ parameters are invalid") << c.name;
        }
        EXPECT_EQ (compiled->sampleRate, before->sampleRate) << c.name;
        EXPECT_EQ (compiled->settings, before->settings) << c.name;
        EXPECT_TRUE (compiled->circuit.compiled) << c.name;
        EXPECT_EQ (compiled->circuit.elementCount, before->circuit.elementCount) << c.name;
        // Compares the coefficients byte for byte, so a partial rebuild would show even if the
        // rate and settings had been left alone.
        EXPECT_EQ (std::memcmp (compiled->circuit.stateMatrix, before->circuit.stateMatrix, sizeof before->circuit.stateMatrix), 0) << c.name;
    }
}

TEST (PassiveEqCircuit, FrequencyTables)
{
    const double low[] { 20, 30, 60, 100 };
    const double boost[] { 3000, 4000, 5000, 8000, 10000, 12000, 16000 };
    const double atten[] { 5000, 10000, 20000 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (lowFrequencyHz (i), low[i]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (highBoostFrequencyHz (i), boost[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (highAttenFrequencyHz (i), atten[i]);
    // An index outside the table gives a default instead of reading past the end: entry 2 for the
    // low table, entry 4 for the high boost and entry 1 for the high attenuation.
    EXPECT_EQ (lowFrequencyHz (4), 60.0);
    EXPECT_EQ (highBoostFrequencyHz (-1), 10000.0);
    EXPECT_EQ (highAttenFrequencyHz (3), 10000.0);
}
