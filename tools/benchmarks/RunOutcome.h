#pragma once

// Whether a benchmark run produced a measurement. Google Benchmark 1.7 marks a run that stopped
// with an error by `error_occurred`; 1.8 and later replaced that member by `skipped`, which also
// covers a run that skipped itself. Either way such a run has no time to report.

#include <benchmark/benchmark.h>

#include <type_traits>
#include <utility>

namespace benchmarkRuns
{
template <typename RunType, typename = void>
struct HasSkipped : std::false_type
{
};

template <typename RunType>
struct HasSkipped<RunType, std::void_t<decltype (std::declval<const RunType&>().skipped)>> : std::true_type
{
};

template <typename RunType>
bool measured (const RunType& run) noexcept
{
    if constexpr (HasSkipped<RunType>::value)
        return ! static_cast<bool> (run.skipped);
    else
        return ! run.error_occurred;
}
} // namespace benchmarkRuns
