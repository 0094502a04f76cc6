#pragma once

// The unit that the compile worker produces and the audio thread runs: a compiled circuit with
// the rate and the equaliser settings it was built from, and the scale its output is divided by.
// A plain value, copied whole.

#include "engine/RealtimeCircuit.h"
#include "engine/PassiveEqSettings.h"

#include <cstddef>
#include <utility>

struct CompiledCircuit final
{
    double sampleRate = 48000.0;
    PassiveEqSettings settings = safePassiveEqSettings;
    double outputScale = 1.0;
    RealtimeCircuit circuit {};

    double processSample (double u) noexcept { return circuit.processSample (u) / outputScale; }

    std::pair<double, double> processStereo (double left, double right) noexcept
    {
        const auto out = circuit.processStereo (left, right);
        return { out.first / outputScale, out.second / outputScale };
    }

    // RealtimeCircuit::restPeriodOnZeroInput, with the output scaled as processSample scales it.
    [[nodiscard]] int restPeriodOnZeroInput (bool stereo, std::pair<double, double>& output) noexcept
    {
        const int period = circuit.restPeriodOnZeroInput (stereo, output);
        output = { output.first / outputScale, output.second / outputScale };
        return period;
    }

    // processSample over a run of samples; input and output may be the same array.
    void processMonoRun (const double* input, double* output, std::size_t length) noexcept
    {
        circuit.processMonoRun (input, output, length);
        for (std::size_t n = 0; n < length; ++n)
            output[n] = output[n] / outputScale;
    }

    // processStereo over a run of samples; inputs and outputs may be the same arrays.
    void processStereoRun (const double* left, const double* right, double* leftOut, double* rightOut,
                           std::size_t length) noexcept
    {
        circuit.processStereoRun (left, right, leftOut, rightOut, length);
        for (std::size_t n = 0; n < length; ++n)
        {
            leftOut[n] = leftOut[n] / outputScale;
            rightOut[n] = rightOut[n] / outputScale;
        }
    }
};
