# Sourced by the build, test, benchmark, packaging and fuzzing scripts: the one place where a
# build directory is configured and built.
#
#   QUILLSTONE_JOBS   parallel compile jobs; the machine's processor count unless set

quillstone_jobs="${QUILLSTONE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
if ! [[ "$quillstone_jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "QUILLSTONE_JOBS must be a positive whole number, not '$quillstone_jobs'" >&2
    exit 2
fi

# prepare_machine [PACKAGES...]: installs the Debian packages a build needs (and any named) and
# provides JUCE.
prepare_machine() {
    bash tools/install-deps.sh "$@"
    bash tools/provision-juce.sh
}

# configure_build_dir DIR [CMAKE_ARGS...]: configures the source tree into DIR (Ninja when it is
# there and DIR is new; the generator can only be chosen then).
configure_build_dir() {
    local build_dir="$1"
    shift
    local args=(-S . -B "$build_dir" "$@")
    if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
        args+=(-G Ninja)
    fi
    cmake "${args[@]}"
}

# configure_and_build DIR [CMAKE_ARGS...] [-- TARGETS...]: everything unless targets are named.
configure_and_build() {
    local build_dir="$1"
    shift
    local args=() targets=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do
        args+=("$1")
        shift
    done
    if [[ $# -gt 0 ]]; then
        shift
        targets=(--target "$@")
    fi
    configure_build_dir "$build_dir" "${args[@]}"
    cmake --build "$build_dir" --parallel "$quillstone_jobs" "${targets[@]}"
}

# build_release [TARGETS...]: configures and builds build/release (Release), the directory the main
# job, the tests, the benchmarks and the packages share; everything unless targets are named.
release_dir=build/release
build_release() {
    if [[ $# -gt 0 ]]; then
        configure_and_build "$release_dir" -DCMAKE_BUILD_TYPE=Release -- "$@"
    else
        configure_and_build "$release_dir" -DCMAKE_BUILD_TYPE=Release
    fi
}
