#!/usr/bin/env bash
# Provides the VST3 SDK's sources, mended, for tools/build-validator.sh:
#
#   tools/provision-vst3sdk.sh        Debian 13's source package vst3sdk, fetched, into .cache/vst3sdk/src
#
# The SDK (with its validator, the program that checks VST3 modules the way Steinberg does) is in
# Debian 13 only as the source package vst3sdk, made of several upstream tarballs. It is fetched with
# a private apt configuration under .cache/vst3sdk/apt that names only Debian 13's source index, and
# unpacked with dpkg-source, which checks every file against the .dsc and applies Debian's patches.
# On Debian 13 itself this takes the release's own package the same way, so both releases build the
# same SDK. The system's own apt sources, lists, caches and installed packages are left as they are,
# and the script works as root or as a normal user.
#
# The mends of tools/vst3sdk-patches (each file says why) are applied to the unpacked tree.
#
# Quick when already done: a stamp records what was provisioned, and the downloaded source files are
# kept in .cache/vst3sdk/files, so a broken tree is unpacked again from them without the network.
#
#   QUILLSTONE_VST3SDK_DEB_VERSION  the Debian version to fetch; a tree of another version is replaced
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk_cache="$repo_root/.cache/vst3sdk"
apt_dir="$sdk_cache/apt"
files_dir="$sdk_cache/files"
src_dir="$sdk_cache/src"
stamp="$sdk_cache/provisioned"
patch_dir="$repo_root/tools/vst3sdk-patches"
source_package=vst3sdk

wanted_version="${QUILLSTONE_VST3SDK_DEB_VERSION:-}"
deb_version="${wanted_version:-3.7.10.14+~4.13.3-4}"

log() { echo "provision-vst3sdk: $*"; }
die() { echo "provision-vst3sdk: error: $*" >&2; exit 1; }

[[ $# -eq 0 ]] || { echo "usage: tools/provision-vst3sdk.sh" >&2; exit 2; }

expected_stamp() {
    printf 'version=%s\nsrc=%s\n' "$1" "$src_dir"
    local file
    for file in "$patch_dir"/*.patch; do
        [[ -f "$file" ]] || continue
        printf 'patch=%s %s\n' "$(basename "$file")" "$(sha256sum <"$file" | cut -d' ' -f1)"
    done
}

# Succeeds when every mend is in the tree as it is now. With an argument, says on stderr which mend
# is not, and what patch said.
patches_are_applied() {
    local file output
    for file in "$patch_dir"/*.patch; do
        [[ -f "$file" ]] || continue
        if ! output="$(patch --dry-run --reverse --force --silent -p1 -d "$src_dir" <"$file" 2>&1)"; then
            [[ $# -gt 0 ]] && printf 'provision-vst3sdk: %s: %s\n' "$(basename "$file")" "$output" >&2
            return 1
        fi
    done
}

# The tree is usable when the stamp matches it and the parts the validator's build reads are there.
# With an argument, says on stderr which check failed.
tree_is_complete() {
    local say=":"
    [[ $# -gt 0 ]] && say="not_complete"
    [[ -f "$stamp" ]] || { $say "no stamp $stamp"; return 1; }
    local version
    version="$(sed -n 's/^version=//p' "$stamp")"
    [[ -n "$version" && "$(cat "$stamp")" == "$(expected_stamp "$version")" ]] ||
        { $say "the stamp differs from what this tree should have"; return 1; }
    [[ -z "$wanted_version" || "$version" == "$wanted_version" ]] || { $say "version $version is not $wanted_version"; return 1; }
    local file
    for file in CMakeLists.txt cmake/modules/SMTG_VST3_SDK.cmake pluginterfaces/CMakeLists.txt \
                base/CMakeLists.txt public.sdk/CMakeLists.txt \
                public.sdk/samples/vst-hosting/validator/CMakeLists.txt; do
        [[ -f "$src_dir/$file" ]] || { $say "no $src_dir/$file"; return 1; }
    done
    patches_are_applied ${1:+"$1"} || { $say "a mend of tools/vst3sdk-patches is not in place"; return 1; }
}
not_complete() { echo "provision-vst3sdk: the tree is not complete: $*" >&2; }

if tree_is_complete; then
    log "vst3sdk $(sed -n 's/^version=//p' "$stamp") is provisioned in $src_dir"
    exit 0
fi

command -v dpkg-source >/dev/null 2>&1 || die "dpkg-source is missing: run tools/install-deps.sh (dpkg-dev)"
command -v patch >/dev/null 2>&1 || die "patch is missing: run tools/install-deps.sh"
command -v apt-get >/dev/null 2>&1 || die "apt-get is missing: this script needs a Debian system"

# --- private apt configuration ------------------------------------------------------------------

# A source index of Debian 13 alone, as tools/private-apt.sh writes it.
source "$repo_root/tools/private-apt.sh"
write_apt_config() { private_apt_configure "$apt_dir" trixie deb-src; }
private_apt() { private_apt_in "$apt_dir" "$@"; }

# Prints the kept .dsc when it and every file it lists are there with the checksums it gives (and,
# when a version is asked for, of that version).
kept_dsc() {
    local dsc candidates
    candidates=("$files_dir/${source_package}_"*.dsc)
    dsc="${candidates[0]}"
    [[ ${#candidates[@]} -eq 1 && -f "$dsc" ]] || return 1
    local version
    version="$(sed -n 's/^Version: //p' "$dsc" | head -n 1)"
    [[ -n "$version" ]] || return 1
    [[ -z "$wanted_version" || "$version" == "$wanted_version" ]] || return 1
    # The Checksums-Sha256 field: one " <sum> <size> <name>" line per file.
    local sums
    sums="$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$dsc")"
    [[ -n "$sums" ]] || return 1
    (cd "$files_dir" && sha256sum --check --status --strict <<<"$sums") || return 1
    echo "$dsc"
}

download_sources() {
    write_apt_config
    log "reading the Debian 13 source index (private apt configuration in $apt_dir)"
    DEBIAN_FRONTEND=noninteractive private_apt apt-get -q update

    local version="$deb_version"
    local available
    available="$(private_apt apt-cache showsrc "$source_package" 2>/dev/null |
                 awk '/^Package: / { p = $2 } /^Version: / && p == "'"$source_package"'" { print $2 }')"
    if ! grep -qxF "$version" <<<"$available"; then
        local candidate
        candidate="$(sort -V <<<"$available" | tail -n 1)"
        [[ -n "$candidate" ]] || die "Debian 13 offers no source package $source_package"
        if [[ -n "$wanted_version" ]]; then
            die "$source_package $wanted_version is not offered; Debian 13 has: $(tr '\n' ' ' <<<"$available")"
        fi
        log "warning: $source_package $version is no longer offered; using $candidate" \
            "(set QUILLSTONE_VST3SDK_DEB_VERSION to choose)"
        version="$candidate"
    fi

    rm -rf "$files_dir.partial"
    mkdir -p "$files_dir.partial"
    log "downloading the source package $source_package=$version"
    # apt checks each file against the signed index; nothing is unpacked or built here.
    (cd "$files_dir.partial" &&
     private_apt apt-get -q --download-only -o APT::Get::Only-Source=true source "$source_package=$version")
    rm -rf "$files_dir"
    mv "$files_dir.partial" "$files_dir"
    # The index is only needed for the download.
    rm -rf "$apt_dir"
}

# --- unpack and mend -----------------------------------------------------------------------------

mkdir -p "$sdk_cache"
rm -f "$stamp"

if ! dsc="$(kept_dsc)"; then
    download_sources
    dsc="$(kept_dsc)" || die "the downloaded source package is not complete"
else
    log "re-using the downloaded source package in $files_dir"
fi
version="$(sed -n 's/^Version: //p' "$dsc" | head -n 1)"

rm -rf "$src_dir" "$src_dir.partial"
log "unpacking $source_package $version into $src_dir"
# dpkg-source checks each file against the .dsc. The .dsc's own signature cannot be checked without
# the keyring of Debian's maintainers, and dpkg-source warns so every time; the files were checked
# against the archive's signed index when they were downloaded. What it says is shown if it fails.
if ! output="$(dpkg-source --no-copy -x "$dsc" "$src_dir.partial" 2>&1)"; then
    printf '%s\n' "$output" >&2
    die "dpkg-source could not unpack $dsc"
fi

# The upstream tarball for public.sdk is unpacked as public-sdk; the SDK's CMake files name it
# public.sdk, and Debian's own build (debian/rules) links it so.
ln -s public-sdk "$src_dir.partial/public.sdk"

for file in "$patch_dir"/*.patch; do
    [[ -f "$file" ]] || continue
    log "applying $(basename "$file")"
    if ! output="$(patch --forward --batch --no-backup-if-mismatch --reject-file=- -p1 \
                         -d "$src_dir.partial" <"$file" 2>&1)"; then
        printf '%s\n' "$output" >&2
        die "tools/vst3sdk-patches/$(basename "$file") does not apply to $source_package $version" \
            "($(sed -n 's/^+++ b\///p' "$file" | tr '\n' ' ')): see whether the SDK now mends" \
            "the fault itself, and update or remove the patch"
    fi
done
mv "$src_dir.partial" "$src_dir"

expected_stamp "$version" >"$stamp"
tree_is_complete verbose || die "the provisioned tree failed its own check"
log "$source_package $version is provisioned in $src_dir"
