// The built modules as a host runs them: the VST3 through JUCE's VST3 hosting (our headless
// host's library) and the LV2 through our small lilv host, at 48 kHz, stereo, single precision,
// block 512, real time, "Analog Noise" on. Prints each one's real-time factor. Also the LV2 inline
// display as a host's GUI thread asks for it at 200 x 100, against the millisecond it may take.

#include "HostedPlugin.h"
#include "Lv2Host.h"
#include "PluginModule.h"
#include "RunOutcome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Both maps are filled by Summary while the benchmarks run and printed by main afterwards, in name
// order.
std::map<std::string, double> nanosecondsPerSample;
std::map<std::string, double> microsecondsPerPicture;
// The 1 ms a picture may take; main divides it by the measured time.
constexpr double pictureBudgetMicroseconds = 1000.0;

// A fixed signal from -0.4 to 0.396 in steps of 0.004, the same on every call. The second channel
// is offset by 11 steps: at n = 0 the channels hold -0.4 and -0.356.
void fill (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, static_cast<float> (((n * 37 + c * 11) % 200) * 0.004 - 0.4));
}

void vst3Benchmark (benchmark::State& state)
{
    // The binary lies three levels down in a VST3 bundle (bundle, Contents, architecture folder),
    // so three steps up give the bundle itself. The module is declared before the instance and so
    // is destroyed after it.
    const qshost::PluginModule module (juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory());
    auto plugin = module.createInstance (rate, blockSize);
    plugin->setParameter ("analogNoise", "on");
    plugin->prepare (rate, blockSize, qshost::Precision::single, false);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        // The plug-in works in place, so without a refill each block would get the previous output
        // as its input. The filling is part of the measured time.
        fill (buffer);
        plugin->processBlock (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["samples"] = blockSize;
}

void lv2Benchmark (benchmark::State& state)
{
    // The world is given the folder that holds the binary. It is declared before the instance made
    // from it, and so outlives it.
    lv2host::Lv2World world (juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory().getFullPathName().toStdString(),
                             QUILLSTONE_LV2_URI);
    lv2host::Lv2Instance plugin (world, rate, blockSize, false);
    // Parameters are addressed by the plug-in's URI, a colon and the parameter's name; 1 switches
    // the noise on.
    plugin.setParameter (std::string (QUILLSTONE_LV2_URI) + ":analogNoise", 1.0f);
    juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
    for (auto _ : state)
    {
        // Input and output are separate buffers here, but the input is still refilled in the timed
        // loop, so the figure carries the same filling cost as the VST3's.
        fill (input);
        plugin.run (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
    state.counters["samples"] = blockSize;
}

// Every picture is worked out afresh from the settings (the circuit compiled, the response at
// every column, the drawing), as after a change of a knob.
void inlineDisplayBenchmark (benchmark::State& state)
{
    lv2host::Lv2World world (juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory().getFullPathName().toStdString(),
                             QUILLSTONE_LV2_URI);
    lv2host::Lv2Instance plugin (world, rate, blockSize, false);
    const std::string uri = QUILLSTONE_LV2_URI;
    // Nonzero boosts and cuts at both ends, so that the picture is not drawn from the default
    // settings.
    for (const auto& [id, value] : { std::pair<const char*, float> { "lowBoost", 6.0f }, { "lowAtten", 4.0f },
                                     { "highBoost", 7.0f }, { "highBandwidth", 4.0f }, { "highAtten", 3.0f } })
        plugin.setParameter (uri + ":" + id, value);
    juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
    fill (input);
    // An LV2 plug-in takes its control input in run(), so one block has to pass between the
    // settings and the first picture.
    plugin.run (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), blockSize);
    for (auto _ : state)
    {
        const auto* surface = plugin.renderInlineDisplay (200, 100);
        // SkipWithError marks the run as failed but does not leave the loop; without the break the
        // null surface would be used below.
        if (surface == nullptr)
        {
            state.SkipWithError ("no picture");
            break;
        }
        benchmark::DoNotOptimize (surface->data);
    }
}

// Prints the usual console lines and also keeps one figure per benchmark. Names that start as the
// inline display does go to the picture map, in us per iteration; other measured runs count as
// audio and are divided by blockSize. A new benchmark that does not process one block per
// iteration therefore needs a branch of its own. Aggregates go into neither map.
class Summary final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (benchmarkRuns::measured (run) && run.run_type == Run::RT_Iteration
                && run.benchmark_name().rfind ("Module/LV2 inline display", 0) == 0)
                microsecondsPerPicture[run.benchmark_name()] = run.GetAdjustedCPUTime()
                                                               * benchmark::GetTimeUnitMultiplier (benchmark::kMicrosecond)
                                                               / benchmark::GetTimeUnitMultiplier (run.time_unit);
            else if (benchmarkRuns::measured (run) && run.run_type == Run::RT_Iteration)
                nanosecondsPerSample[run.benchmark_name()] = run.GetAdjustedCPUTime()
                                                             * benchmark::GetTimeUnitMultiplier (benchmark::kNanosecond)
                                                             / benchmark::GetTimeUnitMultiplier (run.time_unit) / blockSize;
    }
};
} // namespace

int main (int argc, char** argv)
{
    // Has to outlive the benchmarks, which create plug-in instances through JUCE.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RegisterBenchmark ("Module/VST3", vst3Benchmark);
    benchmark::RegisterBenchmark ("Module/LV2", lv2Benchmark);
    benchmark::RegisterBenchmark ("Module/LV2 inline display 200x100", inlineDisplayBenchmark);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    Summary summary;
    benchmark::RunSpecifiedBenchmarks (&summary);
    std::printf ("\n%-58s %14s %14s\n", "the modules through a host, 48 kHz stereo float, block 512", "ns/host sample",
                 "x real time");
    // A module at 100 ns per sample needs 4.8 ms for a second of audio at 48 kHz, which prints as
    // 208.3 times real time.
    for (const auto& [name, ns] : nanosecondsPerSample)
        std::printf ("%-58s %14.1f %14.1f\n", name.c_str(), ns, 1e9 / (ns * rate));
    std::printf ("\n%-58s %14s %14s\n", "the LV2 inline display, every picture from the settings", "us/picture",
                 "x under 1 ms");
    // A picture of 250 us prints as 4.0, and a value below 1 means that the budget is exceeded.
    for (const auto& [name, us] : microsecondsPerPicture)
        std::printf ("%-58s %14.1f %14.1f\n", name.c_str(), us, pictureBudgetMicroseconds / us);
    benchmark::Shutdown();
    return 0;
}
