#!/usr/bin/env bash
# Shows that the Windows VST3 module and the Windows packages are reproducible: the committed
# source, cloned into two folders of different names and depths, built there with another time
# zone, locale and umask, gives the same bytes in every file of the bundle, in the installer and in
# the zip.
#
#   tools/reproducible-windows.sh [--without-cache] [COMMIT]
#
# --without-cache compiles everything twice without the compiler cache (slow: the framework twice);
# with the cache, the second build takes the first one's objects wherever their inputs agree, and
# the comparison holds what the link, the resource compiler and the manifest helper make.
# Prints one line per file and exits 1 when any differs.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache=1
if [[ "${1:-}" == --without-cache ]]; then
    cache=0
    shift
fi
commit="$(git -C "$repo_root" rev-parse "${1:-HEAD}")"

work="$(mktemp -d)"
# Kept when a file differs, to be looked into (diffoscope).
trap '[[ $status -eq 0 ]] && rm -rf "$work" || echo "reproducible-windows: both builds kept in $work" >&2' EXIT
status=1

build() {
    local folder="$1" zone="$2" locale="$3" mask="$4"
    git clone -q --no-checkout "$repo_root" "$folder"
    git -C "$folder" checkout -q "$commit"
    # The downloads and builds of the framework and the libraries are taken from this clone's cache
    # folder, as another clone on the same machine would.
    mkdir -p "$folder/.cache"
    (
        cd "$folder"
        umask "$mask"
        export TZ="$zone" LC_ALL="$locale" QUILLSTONE_CCACHE="$cache"
        bash tools/provision-mingw.sh >/dev/null
        bash tools/provision-juce.sh --windows >/dev/null
        source tools/build-helpers.sh
        configure_and_build build/windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
            -DCMAKE_BUILD_TYPE=Release -- Quillstone_VST3 quillstone_windows_packages >"$folder.log" 2>&1 ||
            { tail -n 30 "$folder.log" >&2; exit 1; }
    )
}

build "$work/a" UTC C.UTF-8 022
build "$work/deeper/second-clone/b" Pacific/Kiritimati POSIX 077

status=0
# compare FOLDER: each file under FOLDER (relative to a build tree) in both builds.
compare() {
    local folder="$1" file first second
    while IFS= read -r file; do
        first="$(sha256sum <"$work/a/$folder/$file" | cut -d' ' -f1)"
        second="$(sha256sum <"$work/deeper/second-clone/b/$folder/$file" 2>/dev/null | cut -d' ' -f1 || true)"
        if [[ "$first" == "$second" ]]; then
            echo "same       $first  $file"
        else
            echo "DIFFERENT  $first  $second  $file"
            status=1
        fi
    done < <(cd "$work/a/$folder" && find . -maxdepth "$2" -type f "${@:3}" | sort)
}
compare build/windows/processor/Quillstone_artefacts/Release/VST3/Quillstone.vst3 100
compare build/windows/packages 1 -name 'Quillstone-*'
for package in "$work/a/build/windows/packages/"Quillstone-*-win64{-setup.exe,.zip}; do
    [[ -f "$package" ]] || { echo "MISSING    $package"; status=1; }
done
exit $status
