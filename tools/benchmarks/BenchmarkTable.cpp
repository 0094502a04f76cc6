/*
 * Reduces each measured run to CPU nanoseconds per sample and later prints those figures as
 * tables. ReportRuns fills a map keyed by benchmark name while the benchmarks run; printSummary
 * only reads it, so it has to come afterwards. Sections pick their rows by name prefix, which ties
 * them to the names used at registration.
 */
#include "BenchmarkTable.h"
#include "RunOutcome.h"

#include <cstdio>

void BenchmarkTable::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);
    for (const auto& run : runs)
    {
        // Aggregate rows such as a mean or median are left out; repetitions share one name, so the
        // last one stays in the map.
        if (! benchmarkRuns::measured (run) || run.run_type != Run::RT_Iteration)
            continue;
        const auto samples = run.counters.find (samplesCounter);
        const auto rate = run.counters.find (rateCounter);
        // A run without a positive sample count gets no figure, which also keeps the division
        // below from dividing by zero.
        if (samples == run.counters.end() || samples->second.value <= 0.0)
            continue;
        // The multipliers are units per second, so 2 ms becomes 2 * 1e9 / 1e3 = 2,000,000 ns.
        const double nsPerIteration = run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier (benchmark::kNanosecond)
                                      / benchmark::GetTimeUnitMultiplier (run.time_unit);
        figures[run.benchmark_name()] = { nsPerIteration / samples->second.value,
                                          rate == run.counters.end() ? 0.0 : rate->second.value, samples->second.value };
    }
}

void BenchmarkTable::printSummary() const
{
    std::printf ("\n%-58s %14s %14s\n", "processBlock, block 512, noise on", "ns/host sample", "x real time");
    for (const auto& [name, figure] : figures)
    {
        if (name.rfind ("ProcessBlock", 0) != 0 || figure.rate <= 0.0)
            continue;
        // Seconds of audio per second of CPU: 100 ns per sample at 48000 Hz gives 1e9 / 4,800,000
        // = 208.3.
        std::printf ("%-58s %14.1f %14.1f\n", name.c_str(), figure.nsPerSample, 1e9 / (figure.nsPerSample * figure.rate));
    }

    // Returns the first match in the map's sorted order, or null when a filter left that benchmark
    // out, so callers check before use.
    auto find = [&] (const std::string& prefix) -> const Figure* {
        for (const auto& [name, figure] : figures)
            if (name.rfind (prefix, 0) == 0)
                return &figure;
        return nullptr;
    };

    const auto* oversamplers = find ("Part/Oversamplers/");
    const auto* whole = find ("ProcessBlock<float>/stereo/steady/48000");
    std::printf ("\n%-58s %14s %14s\n", "parts, per oversampled sample (48 kHz host, 4x, stereo)", "ns", "x oversamplers");
    for (const auto& [name, figure] : figures)
    {
        if (name.rfind ("Part/", 0) != 0)
            continue;
        std::printf ("%-58s %14.2f %14.2f\n", name.c_str(), figure.nsPerSample,
                     oversamplers != nullptr ? figure.nsPerSample / oversamplers->nsPerSample : 0.0);
    }
    // One host sample is four oversampled ones, hence the division by 4 to match the rows above.
    if (whole != nullptr && oversamplers != nullptr)
        std::printf ("%-58s %14.2f %14.2f\n", "whole processor (float, steady)", whole->nsPerSample / 4.0,
                     whole->nsPerSample / 4.0 / oversamplers->nsPerSample);

    std::printf ("\n%-58s %14s %14s\n", "silence, 48 kHz stereo, block 512, noise off", "ns/block", "x playing");
    for (const char* precision : { "float", "double" })
    {
        const auto prefix = std::string ("Silence<") + precision + ">/stereo/";
        const auto* playing = find (prefix + "playing/");
        const auto* silent = find (prefix + "silent/");
        if (playing == nullptr || silent == nullptr)
            continue;
        std::printf ("%-58s %14.0f %14.2f\n", (prefix + "playing").c_str(), playing->nsPerSample * playing->samples, 1.0);
        // Both runs count the same block size, so the per-sample ratio is also the per-block
        // ratio.
        std::printf ("%-58s %14.0f %14.4f\n", (prefix + "silent").c_str(), silent->nsPerSample * silent->samples,
                     silent->nsPerSample / playing->nsPerSample);
        // A bracketed ratio of 1.02 would mean that the guards add 2 percent to a playing block.
        if (const auto* unguarded = find (prefix + "unguarded/"))
            std::printf ("%-58s %14.0f %14.4f   (playing / this: %.4f)\n",
                         (prefix + "playing without the sample guards").c_str(), unguarded->nsPerSample * unguarded->samples,
                         unguarded->nsPerSample / playing->nsPerSample, playing->nsPerSample / unguarded->nsPerSample);
    }

    if (const auto* compile = find ("Compile/"))
        std::printf ("\n%-58s %14.3f us\n", "circuit compile (buildPassiveEqCircuit)", compile->nsPerSample / 1000.0);

    std::printf ("\n%-58s %14s\n", "setStateInformation, by shape and blob size", "us per KB");
    for (const auto& [name, figure] : figures)
        if (name.rfind ("State/", 0) == 0)
            std::printf ("%-58s %14.2f\n", name.substr (6).c_str(), figure.nsPerSample / 1000.0);

    const auto* repaintAtOne = find ("Editor/full repaint/scale 1.0");
    std::printf ("\n%-58s %14s %14s %14s\n", "the editor's full repaint (software renderer)", "ms/frame", "ns/pixel", "x scale 1");
    // Time per pixel times pixels gives the frame; the last column compares whole frames, so four
    // times the pixels at equal cost per pixel shows 4.00.
    for (const auto& [name, figure] : figures)
        if (name.rfind ("Editor/", 0) == 0)
            std::printf ("%-58s %14.2f %14.2f %14.2f\n", name.substr (7).c_str(), figure.nsPerSample * figure.samples / 1e6,
                         figure.nsPerSample, repaintAtOne != nullptr ? figure.nsPerSample * figure.samples / (repaintAtOne->nsPerSample * repaintAtOne->samples) : 0.0);
}
