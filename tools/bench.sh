#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints the summary table: the processor's real-time
# factors, the per-sample parts as ratios to the oversamplers, a compile, and knob to ear.
# Extra arguments go to Google Benchmark (for example --benchmark_filter=Part).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

bash tools/install-deps.sh
bash tools/provision-juce.sh

build_dir=build/release
configure_args=(-S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release)
if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    configure_args+=(-G Ninja)
fi
cmake "${configure_args[@]}"
cmake --build "$build_dir" --parallel 2 --target quillstone_benchmarks

"$build_dir/tools/benchmarks/quillstone_benchmarks" --benchmark_min_time=0.5 "$@"
