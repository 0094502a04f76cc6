// The parts of the per-sample chain, per oversampled sample at a 48 kHz host rate (192 kHz
// inside, stereo), and one circuit compile.

#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStagePair.h"
#include "engine/CircuitEngine.h"
#include "engine/PassiveEqCircuit.h"

#include "BenchmarkTable.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace
{
// One iteration of the audio parts covers this many samples on both channels, so their figures are
// per stereo pair of samples.
constexpr int oversampledBlock = 2048; // 512 host samples, 4x
constexpr double engineRate = 192000.0;

double inputAt (int n) { return ((n * 37) % 200) * 0.004 - 0.4; }

// Measures the engine with settled settings: they are given once to prepare and nothing is
// published in the loop, so no crossfade is asked for.
void runner (benchmark::State& state)
{
    auto engine = std::make_unique<CircuitEngine>();
    auto settings = safePassiveEqSettings;
    settings.highBoost = 4.0f;
    engine->prepare (engineRate, settings);
    // As the processor runs it: runs of 64 samples.
    constexpr int run = 64;
    // The input is worked out before the timed loop, so only the engine and the small sum are
    // measured.
    double left[oversampledBlock], right[oversampledBlock];
    for (int n = 0; n < oversampledBlock; ++n)
        left[n] = inputAt (n), right[n] = -inputAt (n);
    double outLeft[run], outRight[run];
    double sum = 0.0;
    // 2048 / 64 = 32 runs per iteration. The run length has to divide the block evenly, or the
    // last run would read past the input arrays.
    for (auto _ : state)
        for (int start = 0; start < oversampledBlock; start += run)
        {
            engine->processStereoRun (left + start, right + start, outLeft, outRight, run);
            sum += outLeft[run - 1] + outRight[run - 1];
        }
    // Uses the sum, so that the compiler cannot drop the work that led to it.
    benchmark::DoNotOptimize (sum);
    state.counters[samplesCounter] = oversampledBlock;
}

// The same two stages with noise on, either sample by sample through each stage or together
// through a pair. Both variants compute their input inside the loop, so that cost is equal and the
// difference comes from the processing.
template <bool paired>
void outputStages (benchmark::State& state)
{
    AnalogOutputStage left, right;
    for (auto* stage : { &left, &right })
    {
        stage->prepare (engineRate);
        stage->setNoiseLevel (2.0);
        stage->setNoiseEnabled (true);
    }
    right.setSeed (12345u);
    double sum = 0.0;
    for (auto _ : state)
    {
        if constexpr (paired)
        {
            // As the processor runs them: one pair per block.
            AnalogStagePair pair (left, right);
            for (int n = 0; n < oversampledBlock; ++n)
            {
                const auto out = pair.process (inputAt (n), -inputAt (n));
                sum += out.first + out.second;
            }
        }
        else
        {
            for (int n = 0; n < oversampledBlock; ++n)
            {
                sum += left.processSample (inputAt (n));
                sum += right.processSample (-inputAt (n));
            }
        }
    }
    benchmark::DoNotOptimize (sum);
    state.counters[samplesCounter] = oversampledBlock;
}

void oversamplers (benchmark::State& state)
{
    // Two channels and two doubling stages, 2^2 = 4 times; the last two arguments ask for the
    // higher filter quality and a whole-sample latency.
    juce::dsp::Oversampling<float> oversampling (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    // Sized in host samples, 2048 / 4 = 512, as the upsampler takes its input at the host rate.
    oversampling.initProcessing (oversampledBlock / 4);
    juce::AudioBuffer<float> buffer (2, oversampledBlock / 4);
    for (auto _ : state)
    {
        // Downsampling writes back into this buffer, so it is filled anew for each iteration.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < oversampledBlock / 4; ++n)
                buffer.setSample (c, n, static_cast<float> (inputAt (n)));
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Counts oversampled samples although the buffer holds 512, so that the figure has the same
    // unit as the other parts and can serve as their divisor.
    state.counters[samplesCounter] = oversampledBlock;
}

// Rebuilds the circuit into the same object each time, while the boost steps through 0 to 9 and
// starts again, so ten different settings are averaged.
void compile (benchmark::State& state)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    auto settings = safePassiveEqSettings;
    float amount = 0.0f;
    for (auto _ : state)
    {
        settings.highBoost = amount;
        amount = amount < 9.0f ? amount + 1.0f : 0.0f;
        buildPassiveEqCircuit (*compiled, engineRate, settings);
        benchmark::DoNotOptimize (compiled->circuit.directGain);
    }
    // One compile per iteration counts as one sample, so the table's time per sample is the time
    // per compile.
    state.counters[samplesCounter] = 1;
}
} // namespace

// The summary table finds these by the prefixes Part/, Part/Oversamplers/ and Compile/. A renamed
// entry would still run but drop out of its table, and without the oversamplers the ratios of all
// parts would be lost.
void registerPartBenchmarks()
{
    benchmark::RegisterBenchmark ("Part/Runner/CircuitEngine::processStereoRun", runner);
    benchmark::RegisterBenchmark ("Part/OutputStages/two single stages", outputStages<false>);
    benchmark::RegisterBenchmark ("Part/OutputStages/paired stage", outputStages<true>);
    benchmark::RegisterBenchmark ("Part/Oversamplers/float up and down, 2 channels", oversamplers);
    benchmark::RegisterBenchmark ("Compile/buildPassiveEqCircuit", compile);
}
