// Runs the benchmarks, then prints the summary table and the knob-to-ear figures.

#include "BenchmarkTable.h"
#include "KnobToEar.h"

#include <juce_events/juce_events.h>

#include <cstdio>

void registerProcessorBenchmarks();
void registerPartBenchmarks();
void registerStateBenchmarks();
void registerEditorBenchmarks();

int main (int argc, char** argv)
{
    // Declared first so that it outlives everything below: the editor benchmarks build JUCE
    // components, which need the framework initialised until they are destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    registerProcessorBenchmarks();
    registerPartBenchmarks();
    registerStateBenchmarks();
    registerEditorBenchmarks();

    // Initialize removes the flags it knows from argv, so whatever remains is unrecognised and
    // ends the program with status 1 before anything runs.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    BenchmarkTable table;
    benchmark::RunSpecifiedBenchmarks (&table);
    table.printSummary();

    // Measured outside the benchmark library, so a benchmark filter on the command line does not
    // leave it out.
    const auto knob = measureKnobToEar (200);
    std::printf ("\nknob to ear over %d changes (48 kHz, 512-sample blocks, real time)\n", knob.changes);
    std::printf ("  audio time to the end of the crossfade: median %.2f ms, 99th percentile %.2f ms\n", knob.medianMs,
                 knob.percentile99Ms);
    std::printf ("  wall clock until the audio thread had it applied: median %.2f ms, 99th percentile %.2f ms\n",
                 knob.wallMedianMs, knob.wallPercentile99Ms);
    benchmark::Shutdown();
    return 0;
}
