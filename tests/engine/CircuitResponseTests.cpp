/*
 * Compares the magnitude worked out from a compiled circuit with the level measured by playing
 * sines through it at two sample rates, and fixes the answer for a circuit that was never
 * compiled.
 */
#include "engine/CircuitResponse.h"
#include "engine/PassiveEqCircuit.h"

#include "CircuitTestSignals.h"

#include <gtest/gtest.h>

#include <memory>

// The response worked out from the state-space system is the one the running circuit plays.
TEST (CircuitResponse, MatchesASineThroughTheRunningCircuit)
{
    auto settings = safePassiveEqSettings;
    settings.lowBoost = 6.0f;
    settings.highBoost = 8.0f;
    settings.highBandwidth = 2.0f;
    settings.highAtten = 4.0f;
    settings.highAttenFrequency = 2;

    auto compiled = std::make_unique<CompiledCircuit>();
    for (const double rate : { 44100.0, 192000.0 })
    {
        buildPassiveEqCircuit (*compiled, rate, settings);
        for (const double hz : { 40.0, 1000.0, 8000.0, 15000.0 })
        {
            // Each frequency plays through its own copy, so no ringing from one sine reaches the
            // next measurement and the circuit given to compiledMagnitudeDb stays as it was built.
            auto running = std::make_unique<CompiledCircuit> (*compiled);
            const auto gain = testsignals::measureSineGain ([&] (double x) { return running->processSample (x); }, rate, hz, 0.5);
            EXPECT_NEAR (compiledMagnitudeDb (*compiled, hz), testsignals::toDb (std::abs (gain)), 1.0e-4)
                << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST (CircuitResponse, IsZeroForACircuitThatIsNotCompiled)
{
    const auto circuit = std::make_unique<RealtimeCircuit>();
    EXPECT_EQ (circuitResponse (*circuit, 1000.0), std::complex<double> {});
}
