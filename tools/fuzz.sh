#!/usr/bin/env bash
# Fuzzes the processor's state restore (setStateInformation) with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time:
#
#   tools/fuzz.sh [SECONDS]        default 60; e.g. tools/fuzz.sh 3600 for an hour
#
# Builds build/fuzz with clang-14 (only the fuzzer and what it links: the processor and JUCE's
# modules, all instrumented), writes the valid starting states into build/fuzz/corpus/seeds and
# keeps what the fuzzer finds in build/fuzz/corpus/found, so a later run continues from there.
# Every input must be rejected without changing anything, or accepted into a sound state that
# re-saves byte-identically, within 30 s (inputs up to 1 MiB; the fuzzer also repeats slices of its
# inputs, so deep nesting and piles of attributes and children come up; the oracle's half-dozen
# restores and saves of a 1 MiB state have taken up to 14 s under the sanitizers, and anything worse
# than linear would take minutes); a crash, a sanitizer report, a violated property or a slow input
# stops the run, leaves
# the input in build/fuzz/artifacts/ and makes the script exit non-zero. Replay one with
#   build/fuzz/tests/fuzz/quillstone_state_fuzzer build/fuzz/artifacts/crash-...
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: tools/fuzz.sh [SECONDS]" >&2
    exit 2
fi

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

# clang with its libFuzzer and sanitizer runtimes, on top of what every build needs.
source tools/build-helpers.sh
prepare_machine clang-14 libclang-rt-14-dev

build_dir=build/fuzz
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DQUILLSTONE_SANITIZER=address -DQUILLSTONE_BUILD_FUZZERS=ON -- quillstone_state_fuzzer

fuzzer="$build_dir/tests/fuzz/quillstone_state_fuzzer"
seeds="$build_dir/corpus/seeds"
found="$build_dir/corpus/found"
artifacts="$build_dir/artifacts"
log="$build_dir/fuzz.log"
rm -rf "$seeds"
mkdir -p "$seeds" "$found" "$artifacts"
"$fuzzer" --write-seeds="$seeds"

echo "fuzz: fuzzing setStateInformation for ${seconds} s"
status=0
# A 2 MiB stack: a restore whose stack grows with the input overflows it well inside -max_len.
ulimit -s 2048
ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    "$fuzzer" -max_total_time="$seconds" -max_len=1048576 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -dict=tests/fuzz/state.dict -artifact_prefix="$artifacts/" "$found" "$seeds" >"$log" 2>&1 || status=$?

# The progress lines go to the log; the summary and any failure report to the console.
grep -E '^(#[0-9]+ +(INITED|DONE)|Done [0-9]+ runs|stat::|state fuzzer:|==[0-9]+==|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' \
    "$log" || true
runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)"
if [[ "$status" -ne 0 ]]; then
    tail -n 60 "$log"
    echo "fuzz: FAILED after ${runs:-an unknown number of} inputs (exit status $status); the input is in $artifacts/, the log in $log"
    exit 1
fi
echo "fuzz: ${runs:-?} inputs executed in ${seconds} s, no failure (log: $log)"
