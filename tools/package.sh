#!/usr/bin/env bash
# Builds the packages from a fresh clone: installs what is missing, provides JUCE, builds
# build/release and runs CPack there. Leaves, in build/release/packages, the five packages of the
# Debian source package (debian/control), with the same names, files and relations:
#   quillstone_<version>_all.deb                 installs the four below, with the guide
#   quillstone-vst3_<version>_amd64.deb          the VST3 plug-in and its factory presets
#   quillstone-lv2_<version>_amd64.deb           the LV2 plug-in with its presets
#   quillstone-standalone_<version>_amd64.deb    the standalone application
#   quillstone-tools_<version>_amd64.deb         quillstone-host and quillstone-circuit
#   quillstone-<version>-Linux.tar.gz            what cmake --install puts in place, under usr/
# Install with: sudo apt install ./build/release/packages/*.deb
#
#   tools/package.sh --arm64
# does the same for arm64 on this x86-64 machine, in build/arm64 (cross-compiled with Debian's
# aarch64-linux-gnu compiler, cmake/toolchains/aarch64-linux-gnu.cmake), leaving the _arm64.deb
# packages and quillstone-<version>-Linux-aarch64.tar.gz in build/arm64/packages; then it checks
# the packages as an ARM machine would see them: lintian judges them, and in an arm64 root that
# holds only the packages and what their Depends pull in (apt resolves them from Debian's arm64
# archive; they are unpacked there, since their maintainer scripts cannot run on this machine),
# qemu runs the arm64 lv2info on the LV2 plug-in and the arm64 quillstone-host on the VST3 plug-in.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

arm64=0
case "${1:-}" in
    "") ;;
    --arm64) arm64=1 ;;
    *) echo "usage: tools/package.sh [--arm64]" >&2; exit 2 ;;
esac

source tools/build-helpers.sh
if [[ $arm64 -eq 0 ]]; then
    prepare_machine
    build_release
    build_dir="$release_dir"
    cmake --build "$build_dir" --target package
    echo "package: built"
    ls -l "$build_dir"/packages/*.deb "$build_dir"/packages/*.tar.gz
    exit 0
fi

prepare_machine --arm64
build_dir=build/arm64
configure_and_build "$build_dir" --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
rm -rf "$build_dir/packages"
cmake --build "$build_dir" --target package
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
debs=("$build_dir"/packages/quillstone_${version}_all.deb "$build_dir"/packages/quillstone-*_${version}_arm64.deb)
for deb in "${debs[@]}"; do
    [[ -f "$deb" ]] || { echo "package: no $deb" >&2; exit 1; }
    echo "package: $(basename "$deb"), Depends: $(dpkg-deb -f "$deb" Depends)"
done
[[ ${#debs[@]} -eq 5 ]] || { echo "package: expected five packages, not: ${debs[*]}" >&2; exit 1; }

lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}"
echo "package: lintian finds no error and no warning in the ${#debs[@]} packages"

# The arm64 root: the packages, lilv-utils, and every package either depends on, as apt resolves them
# for a system that has nothing installed yet (an empty status file), from this machine's package
# lists, which hold the arm64 archive since tools/install-deps.sh --arm64 added the architecture.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/usr/bin" "$root/usr/lib" "$root/usr/sbin" "$work/debs/partial"
# A merged /usr, as every Debian 12 and 13 system has.
for link in bin lib sbin; do ln -s "usr/$link" "$root/$link"; done
: >"$work/status"
DEBIAN_FRONTEND=noninteractive apt-get -q -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
    -o Dir::State::status="$work/status" -o Dir::Cache::archives="$work/debs" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root \
    -o Debug::NoLocking=1 --no-install-recommends --download-only -y install "${debs[@]/#/./}" lilv-utils >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; echo "package: apt cannot resolve what the arm64 package needs" >&2; exit 1; }
# Unpacked through the merged /usr's links, as dpkg itself would place the files.
for package in "$work"/debs/*.deb "${debs[@]}"; do
    dpkg-deb --fsys-tarfile "$package" | tar -C "$root" --keep-directory-symlink -xf -
done
echo "package: an arm64 root with $(ls "$work"/debs/*.deb | wc -l) packages besides ours"

# qemu looks for a file that the root lacks among this machine's own arm64 libraries, so first the
# root must hold every library that an arm64 program or library in it names.
missing=()
while IFS= read -r library; do
    found=0
    for dir in usr/lib/aarch64-linux-gnu usr/lib usr/lib/aarch64-linux-gnu/gconv; do
        [[ -e "$root/$dir/$library" ]] && found=1
    done
    [[ $found -eq 1 ]] || missing+=("$library")
done < <(find "$root/usr" -type f \( -name '*.so*' -o -perm -u+x \) -print0 |
             xargs -0 file -N -F '|' | sed -n 's/|.*ELF 64-bit.*aarch64.*$//p' |
             xargs -r -n 1 readelf -d 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
[[ ${#missing[@]} -eq 0 ]] ||
    { echo "package: the package's dependencies leave out ${missing[*]}" >&2; exit 1; }
echo "package: the arm64 root holds every library its programs and plug-ins name"

in_arm64_root() { env QEMU_LD_PREFIX="$root" LV2_PATH="$root/usr/lib/lv2" qemu-aarch64 "$root$1" "${@:2}"; }
lv2info="$(in_arm64_root /usr/bin/lv2info https://kalyt.example/plugins/quillstone)"
sed -n '1,6p;/Presets:/,/^$/p' <<<"$lv2info"
grep -q 'Name: *Quillstone' <<<"$lv2info" || { echo "package: the arm64 lv2info does not read the plug-in" >&2; exit 1; }
host_info="$(in_arm64_root /usr/bin/quillstone-host info "$root/usr/lib/vst3/Quillstone.vst3")"
sed -n '1,3p' <<<"$host_info"
grep -q '"Quillstone" by "Kalyt"' <<<"$host_info" || { echo "package: the arm64 host does not load the VST3" >&2; exit 1; }
echo "package: the arm64 package's LV2 and VST3 plug-ins load in the arm64 lv2info and quillstone-host"
ls -l "$build_dir"/packages/*.deb "$build_dir"/packages/*.tar.gz
