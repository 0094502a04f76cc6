#pragma once

// Collects every benchmark's CPU time per processed sample and prints the summary table: the
// processor's real-time factors, the parts as ratios to the oversamplers alone, the compile, and
// the state restore per kilobyte (its benchmarks count kilobytes as their samples), and the editor's
// full repaint at each scale, per frame (its benchmarks count pixels).

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Benchmarks set these counters: how many samples one iteration processes, and at what rate.
inline constexpr const char* samplesCounter = "samples";
inline constexpr const char* rateCounter = "rate";

class BenchmarkTable final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;

    // Prints the summary from the runs seen so far.
    void printSummary() const;

private:
    struct Figure
    {
        double nsPerSample = 0.0; // CPU time
        double rate = 0.0;
        double samples = 0.0; // per iteration
    };
    std::map<std::string, Figure> figures;
};
