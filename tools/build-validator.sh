#!/usr/bin/env bash
# Builds Steinberg's VST3 validator, the SDK's program that loads a VST3 module and puts it through
# the SDK's test suite, from the SDK that tools/provision-vst3sdk.sh provides (Debian 13's vst3sdk):
#
#   tools/build-validator.sh [native|win64] [--check-sample]
#
#   native   for this machine (the default), into build/validator/native:
#            build/validator/native/bin/Release/validator
#   win64    for 64-bit Windows with MinGW-w64 (x86_64-w64-mingw32-g++-posix), linked statically so
#            that it needs no MinGW DLL beside it, into build/validator/win64:
#            build/validator/win64/bin/validator.exe
#   --check-sample  also builds the SDK's sample plug-in adelay with the same compiler and runs the
#            validator on it (win64: under Wine, in the prefix build/validator/wineprefix, made on
#            first use), to show that the validator itself works; fails unless all its tests pass.
#
# Only what the validator needs is built: the SDK's base libraries and the validator; no VSTGUI, no
# editor or audio hosts, no plug-ins (but adelay with --check-sample). Nothing is installed or
# linked into ~/.vst3. Compiles through ccache (tools/build-helpers.sh); QUILLSTONE_JOBS sets the
# parallel jobs. Quick when already built: the SDK is provisioned once, a build directory is
# configured again only when its settings change, and the build tool then finds nothing to do.
#
# To run it on the project's VST3 bundle in ctest, configure with
# -DQUILLSTONE_VST3_VALIDATOR=$PWD/build/validator/native/bin/Release/validator (modules.vst3_validator).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo_root="$PWD"
# shellcheck source=tools/build-helpers.sh
source tools/build-helpers.sh

kind=native
check_sample=0
for arg in "$@"; do
    case "$arg" in
        native|win64) kind="$arg" ;;
        --check-sample) check_sample=1 ;;
        *) echo "usage: tools/build-validator.sh [native|win64] [--check-sample]" >&2; exit 2 ;;
    esac
done

log() { echo "build-validator: $*"; }
die() { echo "build-validator: error: $*" >&2; exit 1; }

command -v cmake >/dev/null 2>&1 || die "cmake is missing: run tools/install-deps.sh"

bash tools/provision-vst3sdk.sh
sdk_dir="$repo_root/.cache/vst3sdk/src"
build_dir="$repo_root/build/validator/$kind"
wine_prefix="$repo_root/build/validator/wineprefix"

launcher="$(quillstone_ccache_launcher)"
# As the project's own build does, the clone's path is mapped out of what is compiled.
common_flags="-ffile-prefix-map=$repo_root/="
args=(
    -S "$sdk_dir" -B "$build_dir"
    -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
    "-DCMAKE_C_FLAGS=$common_flags" "-DCMAKE_CXX_FLAGS=$common_flags"
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
    "-DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=$([[ $check_sample -eq 1 ]] && echo ON || echo OFF)"
    # Built plug-ins are neither validated nor described by programs of the build (a cross build
    # cannot run them), nor linked into the user's plug-in folder.
    -DSMTG_RUN_VST_VALIDATOR=OFF
    -DSMTG_CREATE_MODULE_INFO=OFF
    -DSMTG_CREATE_PLUGIN_LINK=OFF
)
if [[ "$kind" == win64 ]]; then
    mingw=x86_64-w64-mingw32
    for tool in "$mingw-gcc-posix" "$mingw-g++-posix" "$mingw-windres"; do
        command -v "$tool" >/dev/null 2>&1 ||
            die "$tool is missing: install g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64"
    done
    # No toolchain file is needed: the SDK takes the target from CMAKE_SYSTEM_NAME (with the mend
    # cross-windows-platform.patch), and these name the compilers and where the target's own
    # libraries are. -static links libstdc++, libgcc and winpthread into the programs and modules.
    args+=(
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
        "-DCMAKE_C_COMPILER=$mingw-gcc-posix" "-DCMAKE_CXX_COMPILER=$mingw-g++-posix"
        "-DCMAKE_RC_COMPILER=$mingw-windres"
        "-DCMAKE_FIND_ROOT_PATH=/usr/$mingw"
        -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
        -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
        -DCMAKE_EXE_LINKER_FLAGS=-static
        -DCMAKE_SHARED_LINKER_FLAGS=-static
        -DCMAKE_MODULE_LINKER_FLAGS=-static
    )
    validator="$build_dir/bin/validator.exe"
else
    validator="$build_dir/bin/Release/validator"
fi

# Configured again only when the settings differ from those it was configured with. The generator
# can only be chosen for a new directory.
args_file="$build_dir/quillstone-configure-args"
wanted_args="$(printf '%s\n' "${args[@]}")"
if [[ ! -f "$build_dir/CMakeCache.txt" || ! -f "$args_file" || "$(cat "$args_file")" != "$wanted_args" ]]; then
    generator=()
    if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    rm -f "$args_file"
    cmake "${args[@]}" "${generator[@]}"
    printf '%s\n' "$wanted_args" >"$args_file"
fi

targets=(validator)
[[ $check_sample -eq 1 ]] && targets+=(adelay)
cmake --build "$build_dir" --parallel "$quillstone_jobs" --target "${targets[@]}"
[[ -f "$validator" ]] || die "the build made no $validator"
log "validator: $validator"

[[ $check_sample -eq 1 ]] || exit 0

# --- the validator on the SDK's sample ---------------------------------------------------------

sample="$build_dir/VST3/Release/adelay.vst3"
[[ -d "$sample" ]] || die "the build made no $sample"
output="$build_dir/adelay-validation.txt"
status=0
if [[ "$kind" == win64 ]]; then
    # Debian 12 keeps its 64-bit loader out of PATH; Debian 13's wine runs 64-bit programs itself.
    wine_loader="${QUILLSTONE_WINE:-}"
    if [[ -z "$wine_loader" ]]; then
        for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
            if [[ -n "$candidate" && -x "$candidate" ]]; then
                wine_loader="$candidate"
                break
            fi
        done
    fi
    [[ -n "$wine_loader" && -x "$wine_loader" ]] ||
        die "no Wine loader${wine_loader:+ $wine_loader}: install wine (or set QUILLSTONE_WINE)"
    wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
    # No display, no debugging chatter, and no offer to install Wine's Mono or Gecko.
    wine_env=(env "WINEPREFIX=$wine_prefix" WINEDEBUG=-all DISPLAY= "WINEDLLOVERRIDES=mscoree,mshtml=")
    if [[ ! -f "$wine_prefix/system.reg" ]]; then
        log "making the Wine prefix $wine_prefix"
        rm -rf "$wine_prefix"
        mkdir -p "$wine_prefix"
        "${wine_env[@]}" "$wine_loader" wineboot -i >"$wine_prefix.log" 2>&1 ||
            { cat "$wine_prefix.log" >&2; die "wineboot could not make $wine_prefix"; }
        # The prefix is written out when its server ends.
        "${wine_env[@]}" "$wineserver" -w
        [[ -f "$wine_prefix/system.reg" ]] || die "wineboot made no $wine_prefix/system.reg"
    fi
    log "running the validator on $sample under Wine"
    # Wine takes the Unix path as one on drive Z:, which is the root file system.
    "${wine_env[@]}" "$wine_loader" "$validator" "$sample" 2>&1 | tr -d '\r' >"$output" ||
        status=$?
    "${wine_env[@]}" "$wineserver" -w
else
    log "running the validator on $sample"
    "$validator" "$sample" >"$output" 2>&1 || status=$?
fi
summary="$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed$' "$output" || true)"
log "${summary:-no summary} (exit status $status; the whole output is in $output)"
[[ $status -eq 0 && "$summary" =~ ^Result:\ [1-9][0-9]*\ tests\ passed,\ 0\ tests\ failed$ ]] ||
    die "the validator did not pass the SDK's own sample"
