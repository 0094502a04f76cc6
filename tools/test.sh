#!/usr/bin/env bash
# Builds and runs Quillstone's tests from a fresh clone:
#   1. build/release (Release, everything): the whole test suite;
#   2. build/portable (Release, the DSP and its tests alone, QUILLSTONE_PORTABLE_LANES): the engine and
#      analog tests on the portable form of the two-channel arithmetic;
#   3. build/tsan (ThreadSanitizer): the engine and processor tests, among them the ones where other
#      threads automate every parameter and restore states while the audio thread processes;
#   4. build/asan (AddressSanitizer with UndefinedBehaviorSanitizer): the VST3 and LV2 modules
#      themselves, the framework's wrappers included, driven through the real hosting code by the
#      hostile-host and LV2 tests (the LV2 UI at its scales among them) and the saved files of earlier versions (QUILLSTONE_ASAN_MODULES=0
#      skips it);
#   5. build/arm64 (Release, cross-compiled for arm64, run under qemu-user): the engine, analog,
#      processor, hostile-host, integration, LV2 and saved-file tests, the last four through the arm64
#      modules in the arm64 host; the renders of the arm64 modules held byte for byte against build/release's;
#      the benchmarks once, as a smoke test (QUILLSTONE_ARM64=0 skips it);
#   6. build/windows (Release, cross-compiled for 64-bit Windows with MinGW-w64, run under Wine): the
#      Windows VST3 module as Windows reads it, Steinberg's validator on it, its identity, its
#      renders through our host built for Windows held byte for byte against build/release's,
#      states saved on either system played on the other, the audio thread's promise counted in
#      the module, the editor painted whole and opened and closed while audio runs, the standalone
#      app Quillstone.exe, and the installer and the zip (installed, upgraded and uninstalled in
#      Wine prefixes of their own) (QUILLSTONE_WINDOWS=0 skips it);
#   7. build/fuzz (clang, AddressSanitizer, UndefinedBehaviorSanitizer): a minute each of fuzzing the
#      state restore and the audio path (tools/fuzz.sh; FUZZ_SECONDS changes the minute, 0 skips it).
# Steinberg's VST3 validator (tools/build-validator.sh, from Debian's vst3sdk sources) judges the
# Linux VST3 module in the release suite and the Windows one in step 6.
# Each step builds only the targets it runs, every build compiles through the compiler cache
# (tools/build-helpers.sh), and each suite runs its tests in parallel. The end lists how long each
# step took and what the cache gave.
# Exits non-zero when a step fails: a failing build stops the run at once.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

source tools/build-helpers.sh
prepare_machine

# Some tests open windows: without a display each suite gets a virtual one (tools/virtual-display.sh).
run_tests() {
    local runner=()
    if [[ -z "${DISPLAY:-}" ]]; then
        runner=(bash tools/virtual-display.sh)
    fi
    "${runner[@]}" "$@"
}

# ThreadSanitizer maps its shadow memory at fixed addresses, which fails on kernels that randomise
# mappings more widely than it expects; without address randomisation it always works.
no_aslr=()
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
    no_aslr=(setarch "$(uname -m)" -R)
fi

# Any finding ends the test process with a report. The test that measures the resident memory of a
# hundred load-unload cycles is left to the release build: under the sanitizer it measures the
# sanitizer's own memory (about 300 MB), not the modules'. The quarantine of freed memory is kept small, so
# that the tests that load and unload the modules a hundred times measure the modules' memory, not
# the sanitizer's.
asan_options="halt_on_error=1 detect_stack_use_after_return=1 quarantine_size_mb=16"
ubsan_options="halt_on_error=1 print_stacktrace=1"

# A failing suite does not stop the run: the other suite still runs, and the exit status tells.
failed=()

# The suites run their tests in parallel, as many at a time as the builds compile; the tests that
# cannot share a resource (the virtual display, the build tree's install) hold a lock on it.
parallel_tests=(--parallel "$quillstone_jobs")

# What the compiler cache gave this run is reported at the end.
ccache_at_start="$(ccache_counts)"

# step TITLE: begins a step of the run; the end of the run lists how long each one took.
step_times=()
step_title=""
step_started=0
end_step() {
    if [[ -n "$step_title" ]]; then
        local took=$((SECONDS - step_started))
        step_times+=("$(printf '%3dm%02ds  %s' $((took / 60)) $((took % 60)) "$step_title")")
    fi
}
step() {
    end_step
    step_title="$1"
    step_started=$SECONDS
    echo "==== $1"
}

step "Release build and the whole test suite"
bash tools/build-validator.sh native
release_configure_args+=("-DQUILLSTONE_VST3_VALIDATOR=$repo_root/build/validator/native/bin/Release/validator")
build_release
run_tests ctest --test-dir "$release_dir" "${parallel_tests[@]}" --output-on-failure --no-tests=error || failed+=("release tests")

step "The DSP's tests again on its portable path (two plain doubles instead of vector instructions)"
configure_and_build build/portable -DCMAKE_BUILD_TYPE=Release -DQUILLSTONE_BUILD_PLUGIN=OFF -DQUILLSTONE_PORTABLE_LANES=ON \
    -- quillstone_engine_tests quillstone_analog_tests
ctest --test-dir build/portable -L '^(engine|analog)$' "${parallel_tests[@]}" --output-on-failure --no-tests=error \
    || failed+=("DSP tests on the portable path")

step "ThreadSanitizer build and the engine and processor tests"
configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLSTONE_SANITIZER=thread -DQUILLSTONE_BUILD_PLUGIN=ON \
    -- quillstone_engine_tests quillstone_processor_tests quillstone_bypass_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    run_tests "${no_aslr[@]}" ctest --test-dir build/tsan -L '^(engine|processor)$' "${parallel_tests[@]}" --output-on-failure \
    --no-tests=error || failed+=("ThreadSanitizer engine and processor tests")

if [[ "${QUILLSTONE_ASAN_MODULES:-1}" != 0 ]]; then
    step "AddressSanitizer build of the plug-in modules, driven by the hostile-host and LV2 tests"
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLSTONE_SANITIZER=address -DQUILLSTONE_BUILD_PLUGIN=ON \
        -- quillstone_hostile_tests quillstone_lv2_tests quillstone_lv2_ui_tests quillstone_saved_sessions quillstone_identity
    ASAN_OPTIONS="$asan_options ${ASAN_OPTIONS:-}" UBSAN_OPTIONS="$ubsan_options ${UBSAN_OPTIONS:-}" \
        run_tests ctest --test-dir build/asan -L '^(hostile|lv2|compatibility)$' -E 'AHundredLoadUseUnloadCyclesLeaveNothingBehind|standalone_settings' "${parallel_tests[@]}" \
        --output-on-failure --no-tests=error \
        || failed+=("AddressSanitizer hostile-host and LV2 tests")
fi

if [[ "${QUILLSTONE_ARM64:-1}" != 0 ]]; then
    step "arm64: cross build, its tests under qemu, its renders against this machine's, its benchmarks once"
    bash tools/install-deps.sh --arm64
    # Left to this machine's build: the editor, screenshot and standalone tests, which need a display, and the
    # hundred load-unload cycles, whose memory figure under qemu is qemu's own.
    configure_and_build build/arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
        -DQUILLSTONE_REFERENCE_RENDERER="$repo_root/$release_dir/tests/crossarch/quillstone_bit_renders" \
        -DQUILLSTONE_REFERENCE_HOST="$repo_root/$release_dir/tools/host/quillstone-host" \
        -DQUILLSTONE_REFERENCE_VST3="$repo_root/$release_dir/processor/Quillstone_artefacts/Release/VST3/Quillstone.vst3" \
        -- quillstone_engine_tests quillstone_analog_tests quillstone_processor_tests quillstone_bypass_tests \
           quillstone_hostile_tests quillstone_integration_tests quillstone_lv2_tests quillstone-host \
           quillstone_bit_renders quillstone_saved_sessions quillstone_identity quillstone_benchmarks
    ctest --test-dir build/arm64 -L '^(engine|analog|processor|hostile|integration|lv2|crossarch|compatibility)$' "${parallel_tests[@]}" \
        -E 'Editor|Screenshot|screenshot|standalone_settings|AHundredLoadUseUnloadCyclesLeaveNothingBehind' \
        --output-on-failure --no-tests=error || failed+=("arm64 tests under qemu")
    # Through the emulator the toolchain file found, as the tests run.
    emulator="$(sed -n 's/^QUILLSTONE_QEMU_AARCH64:FILEPATH=//p' build/arm64/CMakeCache.txt)"
    "${emulator:-qemu-aarch64}" build/arm64/tools/benchmarks/quillstone_benchmarks --benchmark_min_time=0 >/dev/null \
        || failed+=("arm64 benchmarks under qemu")
fi

if [[ "${QUILLSTONE_WINDOWS:-1}" != 0 ]]; then
    step "Windows: cross build of the VST3 module, the app and the installer, their tests under Wine"
    bash tools/install-deps.sh --windows
    bash tools/provision-mingw.sh
    bash tools/provision-juce.sh --windows
    bash tools/build-validator.sh win64
    configure_and_build build/windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
        "-DQUILLSTONE_VST3_VALIDATOR=$repo_root/build/validator/win64/bin/validator.exe" \
        -DQUILLSTONE_REFERENCE_RENDERER="$repo_root/$release_dir/tests/crossarch/quillstone_bit_renders" \
        -DQUILLSTONE_REFERENCE_HOST="$repo_root/$release_dir/tools/host/quillstone-host" \
        -DQUILLSTONE_REFERENCE_VST3="$repo_root/$release_dir/processor/Quillstone_artefacts/Release/VST3/Quillstone.vst3"
    run_tests ctest --test-dir build/windows "${parallel_tests[@]}" --output-on-failure --no-tests=error \
        || failed+=("Windows tests under Wine")
fi

fuzz_seconds="${FUZZ_SECONDS:-60}"
if [[ "$fuzz_seconds" != 0 ]]; then
    step "Fuzzing the state restore and the audio path for ${fuzz_seconds} s each"
    bash tools/fuzz.sh "$fuzz_seconds" || failed+=("fuzzing")
fi

end_step
echo "test: the steps took"
printf '  %s\n' "${step_times[@]}"
printf '  %3dm%02ds  in all\n' $((SECONDS / 60)) $((SECONDS % 60))
ccache_report "$ccache_at_start"

if [[ ${#failed[@]} -gt 0 ]]; then
    printf 'test: FAILED: %s\n' "${failed[@]}"
    exit 1
fi
