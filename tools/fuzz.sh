#!/usr/bin/env bash
# Fuzzes the processor with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer, for
# a bounded time each:
#
#   tools/fuzz.sh [SECONDS] [state|audio|both]     default 60 s, both; e.g. tools/fuzz.sh 3600 audio
#
# Builds build/fuzz with the release's clang (only the fuzzers and what they link: the processor and JUCE's
# modules, all instrumented) and keeps what each fuzzer finds in build/fuzz/corpus/<name>, so a
# later run continues from there; a crash, a sanitizer report, a violated property or a slow input
# stops the run, leaves the input in build/fuzz/artifacts/ and makes the script exit non-zero.
#
# The state restore (setStateInformation): the valid starting states are written into
# build/fuzz/corpus/seeds. Every input must be rejected without changing anything, or accepted into
# a sound state that re-saves byte-identically, within 30 s (inputs up to 1 MiB; the fuzzer also
# repeats slices of its inputs, so deep nesting and piles of attributes and children come up; the
# oracle's half-dozen restores and saves of a 1 MiB state have taken up to 14 s under the
# sanitizers, and anything worse than linear would take minutes).
#
# The audio path (processBlock): every input is a session of blocks whose samples mix music with
# NaNs, infinities, huge, tiny and denormal numbers, with parameter changes (NaN and out of range
# included), resets and new preparations between them; every output sample must be finite, and an
# input (at most 32768 samples played) must finish within 20 s.
#
# Replay a failing input with its fuzzer, e.g.
#   build/fuzz/tests/fuzz/quillstone_state_fuzzer build/fuzz/artifacts/crash-...
set -euo pipefail

seconds="${1:-60}"
which="${2:-both}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$which" =~ ^(state|audio|both)$ ]]; then
    echo "usage: tools/fuzz.sh [SECONDS] [state|audio|both]" >&2
    exit 2
fi

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

# clang with its libFuzzer and sanitizer runtimes, on top of what every build needs: the version
# the Debian release ships.
source tools/build-helpers.sh
source tools/debian-release.sh
[[ -n "$clang_version" ]] || { bash tools/install-deps.sh; exit 1; }
prepare_machine "clang-$clang_version" "libclang-rt-$clang_version-dev"

build_dir=build/fuzz
targets=()
[[ "$which" != audio ]] && targets+=(quillstone_state_fuzzer)
[[ "$which" != state ]] && targets+=(quillstone_audio_fuzzer)
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_COMPILER=clang-$clang_version" "-DCMAKE_CXX_COMPILER=clang++-$clang_version" \
    -DQUILLSTONE_SANITIZER=address -DQUILLSTONE_BUILD_FUZZERS=ON -- "${targets[@]}"

artifacts="$build_dir/artifacts"
mkdir -p "$artifacts"

# run_fuzzer NAME WHAT TIMEOUT [FLAGS and more CORPUS DIRECTORIES...]: runs
# build/fuzz/tests/fuzz/quillstone_NAME_fuzzer for the given seconds on its corpus, into which it
# writes what it finds; the progress lines go to a log, the summary and any failure report to the
# console.
run_fuzzer() {
    local name="$1" what="$2" timeout="$3"
    shift 3
    local flags=() directories=() argument
    for argument in "$@"; do
        if [[ "$argument" == -* ]]; then flags+=("$argument"); else directories+=("$argument"); fi
    done
    local fuzzer="$build_dir/tests/fuzz/quillstone_${name}_fuzzer"
    local found="$build_dir/corpus/$name"
    local log="$build_dir/fuzz-$name.log"
    mkdir -p "$found"

    echo "fuzz: fuzzing $what for ${seconds} s"
    local status=0
    ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}" \
        "$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${flags[@]}" "$found" "${directories[@]}" >"$log" 2>&1 || status=$?

    grep -E '^(#[0-9]+ +(INITED|DONE)|Done [0-9]+ runs|stat::|(state|audio) fuzzer:|==[0-9]+==|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' \
        "$log" || true
    local runs
    runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)"
    if [[ "$status" -ne 0 ]]; then
        tail -n 60 "$log"
        echo "fuzz: $name FAILED after ${runs:-an unknown number of} inputs (exit status $status); the input is in $artifacts/, the log in $log"
        return 1
    fi
    echo "fuzz: $name: ${runs:-?} inputs executed in ${seconds} s, no failure (log: $log)"
}

failed=0
if [[ "$which" != audio ]]; then
    # The corpus of earlier runs moved from corpus/found to corpus/state.
    if [[ -d "$build_dir/corpus/found" && ! -e "$build_dir/corpus/state" ]]; then
        mv "$build_dir/corpus/found" "$build_dir/corpus/state"
    fi
    seeds="$build_dir/corpus/seeds"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    "$build_dir/tests/fuzz/quillstone_state_fuzzer" --write-seeds="$seeds"
    # A 2 MiB stack: a restore whose stack grows with the input overflows it well inside -max_len.
    (ulimit -s 2048 && run_fuzzer state setStateInformation 30 -max_len=1048576 -dict=tests/fuzz/state.dict "$seeds") \
        || failed=1
fi
if [[ "$which" != state ]]; then
    run_fuzzer audio processBlock 20 -max_len=16384 || failed=1
fi
exit "$failed"
