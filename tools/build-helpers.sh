# Sourced by the build, test, benchmark, packaging and fuzzing scripts: the one place where a
# build directory is configured and built.
#
#   QUILLSTONE_JOBS    parallel compile jobs; the machine's processor count unless set
#   QUILLSTONE_CCACHE  0 compiles without the compiler cache (below)

# The framework compiles the date and time of its build into every module (__DATE__, __TIME__);
# the compiler takes them from SOURCE_DATE_EPOCH when it is set, as Debian's package build sets it
# from the changelog. Here it is the time of the commit being built, so that the same commit gives
# the same modules whenever and wherever it is built.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null || echo 0)"
fi
export SOURCE_DATE_EPOCH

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

# Every build directory of ours compiles through ccache, whose cache is the user's, outside the
# clone (ccache's own folder, ~/.cache/ccache unless the user's ccache configuration names
# another), so that a second run, another clone on the same machine and a later CI run reuse what
# did not change. ccache hashes the compiler, every flag and definition and every header a source
# includes, so any change of those compiles again. Paths under the clone are hashed relative to it
# and the working directory not at all: that is sound because the build maps the clone's path out
# of everything it compiles (-ffile-prefix-map in CMakeLists.txt), so an object made in one clone
# is byte for byte the one another clone would make. The Debian package build (debian/rules) does
# not come through here and never uses the cache.
quillstone_ccache_launcher() {
    if [[ "${QUILLSTONE_CCACHE:-1}" == 0 ]] || ! command -v ccache >/dev/null 2>&1; then
        return
    fi
    printf '%s' "env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;ccache"
}

# ccache_counts: prints "HITS MISSES" of the user's cache as they stand (0 0 without ccache).
ccache_counts() {
    if ! command -v ccache >/dev/null 2>&1; then
        echo "0 0"
        return
    fi
    ccache --print-stats 2>/dev/null | awk '
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
        $1 == "cache_miss" { misses += $2 }
        END { print hits + 0, misses + 0 }'
}

# ccache_report "HITS MISSES": one line on what the compiler cache gave since those counts.
ccache_report() {
    local before_hits before_misses now_hits now_misses
    read -r before_hits before_misses <<<"$1"
    read -r now_hits now_misses < <(ccache_counts)
    local hits=$((now_hits - before_hits)) misses=$((now_misses - before_misses))
    local total=$((hits + misses))
    if [[ $total -eq 0 ]]; then
        echo "ccache: nothing was compiled"
    else
        echo "ccache: $hits of $total compilations came from the cache ($((100 * hits / total)) %), $misses compiled"
    fi
}

# configure_build_dir DIR [CMAKE_ARGS...]: configures the source tree into DIR (Ninja when it is
# there and DIR is new; the generator can only be chosen then).
configure_build_dir() {
    local build_dir="$1"
    shift
    local launcher
    launcher="$(quillstone_ccache_launcher)"
    local args=(-S . -B "$build_dir" "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "$@")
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
# release_configure_args holds what a script adds to its configuration (the test run: the validator).
release_dir=build/release
release_configure_args=()
build_release() {
    if [[ $# -gt 0 ]]; then
        configure_and_build "$release_dir" -DCMAKE_BUILD_TYPE=Release "${release_configure_args[@]}" -- "$@"
    else
        configure_and_build "$release_dir" -DCMAKE_BUILD_TYPE=Release "${release_configure_args[@]}"
    fi
}
