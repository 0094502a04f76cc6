#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints the summary table: the processor's real-time
# factors, the per-sample parts as ratios to the oversamplers, a compile, knob to ear and the state
# restore per kilobyte; then the VST3 and LV2 modules' real-time factors through a host.
# Extra arguments go to Google Benchmark (for example --benchmark_filter=Part).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

source tools/build-helpers.sh
prepare_machine
build_release quillstone_benchmarks quillstone_module_benchmarks
build_dir="$release_dir"

"$build_dir/tools/benchmarks/quillstone_benchmarks" --benchmark_min_time=0.5 "$@"
# The VST3 and the LV2 module through a host, side by side.
"$build_dir/tools/benchmarks/quillstone_module_benchmarks" --benchmark_min_time=1
