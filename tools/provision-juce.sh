#!/usr/bin/env bash
# Provides JUCE 8, mended, for the build:
#
#   tools/provision-juce.sh                              Debian 13's packages, fetched, into .cache/juce
#   tools/provision-juce.sh --from-installed --into DIR  the installed packages, copied, into DIR
#   tools/provision-juce.sh --windows                    the same packages, with the Windows mends
#                                                        as well, into .cache/juce-windows
#
# Either way the framework ends up in <DIR>/root/usr (cmake/QuillstoneJuce.cmake looks in
# .cache/juce/root/usr unless QUILLSTONE_JUCE_DIR names another), prepared and mended alike.
#
# Debian 12 has no JUCE 8; Debian 13 ships its module sources (with the VST3 SDK) and its CMake
# package as juce-modules-source and juce-modules-source-data. By default both are fetched with a
# private apt configuration under .cache/juce/apt that names only Debian 13, then unpacked with
# dpkg-deb. On Debian 13 itself this takes the release's own packages the same way, so both
# releases build with the same JUCE, prepared alike. The system's own apt sources, lists, caches and
# installed packages are left as they are, and the script works as root or as a normal user.
#
# --from-installed is the Debian source package's way (debian/rules): its Build-Depends installed
# the two packages, and a package build must not reach the network, so their installed files are
# copied into the build tree instead and mended there; the system's copy is never changed.
#
# --windows makes a second tree for the Windows build: the same packages (the .debs kept in
# .cache/juce/debs), with the mends of tools/juce-patches/windows applied after the common ones.
# Those mend what keeps the framework from compiling with MinGW-w64; the Linux builds never see
# them, so that they compile exactly the code they did before.
#
# Quick when already done: a stamp records what was provisioned, and the downloaded .debs are kept,
# so a broken tree is rebuilt from them without going to the network again.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_cache="$repo_root/.cache/juce"
deb_dir="$juce_cache/debs"
from_installed=0
windows=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --from-installed) from_installed=1 ;;
        --windows)
            windows=1
            juce_cache="$repo_root/.cache/juce-windows" ;;
        --into)
            [[ $# -ge 2 && -n "$2" ]] || { echo "provision-juce: --into needs a folder" >&2; exit 2; }
            mkdir -p "$2"
            juce_cache="$(cd "$2" && pwd)"
            shift ;;
        *) echo "usage: tools/provision-juce.sh [--from-installed] [--into DIR] [--windows]" >&2; exit 2 ;;
    esac
    shift
done
apt_dir="$juce_cache/apt"
if [[ $from_installed -eq 1 || $windows -eq 0 ]]; then
    deb_dir="$juce_cache/debs"
fi
prefix="$juce_cache/root"
stamp="$juce_cache/provisioned"
# Mends of faults in the framework's own code, applied to the unpacked modules (each file says why).
patch_dir="$repo_root/tools/juce-patches"
patch_files=("$patch_dir"/*.patch)
if [[ $windows -eq 1 ]]; then
    patch_files+=("$patch_dir"/windows/*.patch)
fi

# The Debian version to fetch; when it is set explicitly, a tree of another version is replaced.
wanted_version="${QUILLSTONE_JUCE_DEB_VERSION:-}"
deb_version="${wanted_version:-8.0.6+ds-2}"
deb_packages=(juce-modules-source juce-modules-source-data)

log() { echo "provision-juce: $*"; }
die() { echo "provision-juce: error: $*" >&2; exit 1; }

expected_stamp() {
    printf 'version=%s\nprefix=%s\n' "$1" "$prefix"
    if [[ $from_installed -eq 1 ]]; then
        echo "from=installed"
    fi
    local file
    for file in "${patch_files[@]}"; do
        printf 'patch=%s %s\n' "${file#"$patch_dir"/}" "$(sha256sum <"$file" | cut -d' ' -f1)"
    done
}

modules_dir() { echo "$prefix/usr/share/juce/modules"; }

# Succeeds when every mend is in the modules as it is now. With an argument, says on stderr which
# mend is not, and what patch said (a dry run needs a writable TMPDIR, for one).
patches_are_applied() {
    local file output
    for file in "${patch_files[@]}"; do
        if ! output="$(patch --dry-run --reverse --force --silent -p1 -d "$(modules_dir)" <"$file" 2>&1)"; then
            [[ $# -gt 0 ]] && printf 'provision-juce: %s: %s\n' "${file#"$patch_dir"/}" "$output" >&2
            return 1
        fi
    done
}

# Succeeds when both packages are installed in one version of JUCE 8 or later; prints that version.
installed_version() {
    local package version="" v
    for package in "${deb_packages[@]}"; do
        v="$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$package" 2>/dev/null)" || return 1
        [[ "$v" == "installed "* ]] || return 1
        v="${v#installed }"
        [[ -z "$version" || "$version" == "$v" ]] || return 1
        version="$v"
    done
    dpkg --compare-versions "$version" ge 8 || return 1
    echo "$version"
}

# The tree is usable when the stamp matches it and the patched package files are in place. With an
# argument, says on stderr which check failed.
tree_is_complete() {
    local say=":"
    [[ $# -gt 0 ]] && say="not_complete"
    [[ -f "$stamp" ]] || { $say "no stamp $stamp"; return 1; }
    local version
    version="$(sed -n 's/^version=//p' "$stamp")"
    [[ -n "$version" && "$(cat "$stamp")" == "$(expected_stamp "$version")" ]] ||
        { $say "the stamp differs from what this tree should have"; return 1; }
    [[ -z "$wanted_version" || "$version" == "$wanted_version" ]] || { $say "version $version is not $wanted_version"; return 1; }
    if [[ $from_installed -eq 1 ]]; then
        [[ "$(installed_version)" == "$version" ]] ||
            { $say "the installed version '$(installed_version || true)' is not $version"; return 1; }
    fi
    local config
    config="$(find_config_dir)/JUCEConfig.cmake" || { $say "no JUCEConfig.cmake under $prefix"; return 1; }
    [[ -f "$config" ]] || { $say "no $config"; return 1; }
    grep -q '_HELPER\.cmake' "$config" && { $say "$config still imports the prebuilt helpers"; return 1; }
    grep -qF "\"$prefix/usr/share/juce/modules\"" "$config" || { $say "$config does not name $prefix/usr/share/juce/modules"; return 1; }
    [[ -f "$prefix/usr/share/juce/modules/juce_core/juce_core.h" ]] || { $say "no juce_core.h"; return 1; }
    [[ -d "$prefix/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK" ]] || { $say "no VST3_SDK"; return 1; }
    patches_are_applied ${1:+"$1"} || { $say "a mend of tools/juce-patches is not in place"; return 1; }
}
not_complete() { echo "provision-juce: the tree is not complete: $*" >&2; }

find_config_dir() {
    local dir
    for dir in "$prefix"/usr/lib/*/cmake/JUCE-* "$prefix"/usr/lib/cmake/JUCE-*; do
        if [[ -f "$dir/JUCEConfig.cmake" ]]; then
            echo "$dir"
            return 0
        fi
    done
    return 1
}

if tree_is_complete; then
    log "JUCE $(sed -n 's/^version=//p' "$stamp") is provisioned in $prefix"
    exit 0
fi

command -v dpkg-deb >/dev/null 2>&1 || die "dpkg-deb is missing: run tools/install-deps.sh"
command -v patch >/dev/null 2>&1 || die "patch is missing: run tools/install-deps.sh"
command -v apt-get >/dev/null 2>&1 || die "apt-get is missing: this script needs a Debian system"

# --- private apt configuration ------------------------------------------------------------------

# A package index of Debian 13 alone, as tools/private-apt.sh writes it.
source "$repo_root/tools/private-apt.sh"
write_apt_config() { private_apt_configure "$apt_dir" trixie deb; }
private_apt() { private_apt_in "$apt_dir" "$@"; }

# Succeeds when the kept .debs are complete archives of one version; prints that version.
debs_version() {
    local package version="" v file
    for package in "${deb_packages[@]}"; do
        file="$(ls "$deb_dir/${package}_"*.deb 2>/dev/null | head -n 1 || true)"
        [[ -n "$file" ]] || return 1
        dpkg-deb --info "$file" >/dev/null 2>&1 || return 1
        v="$(dpkg-deb --field "$file" Version)"
        [[ -z "$version" || "$version" == "$v" ]] || return 1
        version="$v"
    done
    [[ -z "$wanted_version" || "$version" == "$wanted_version" ]] || return 1
    echo "$version"
}

download_debs() {
    write_apt_config
    log "reading the Debian 13 package index (private apt configuration in $apt_dir)"
    DEBIAN_FRONTEND=noninteractive private_apt apt-get -q update

    local version="$deb_version"
    local available
    available="$(private_apt apt-cache madison juce-modules-source | awk -F'|' '{gsub(/ /,"",$2); print $2}')"
    if ! grep -qxF "$version" <<<"$available"; then
        local candidate
        candidate="$(head -n 1 <<<"$available")"
        [[ -n "$candidate" ]] || die "Debian 13 offers no juce-modules-source"
        if [[ -n "$wanted_version" ]]; then
            die "juce-modules-source $wanted_version is not offered; Debian 13 has:" $available
        fi
        log "warning: juce-modules-source $version is no longer offered; using $candidate" \
            "(set QUILLSTONE_JUCE_DEB_VERSION to choose)"
        version="$candidate"
    fi

    rm -rf "$deb_dir.partial"
    mkdir -p "$deb_dir.partial"
    local requests=()
    local package
    for package in "${deb_packages[@]}"; do
        requests+=("$package=$version")
    done
    log "downloading ${requests[*]}"
    (cd "$deb_dir.partial" && private_apt apt-get -q download "${requests[@]}")
    rm -rf "$deb_dir"
    mv "$deb_dir.partial" "$deb_dir"
    # The index is only needed for the download.
    rm -rf "$apt_dir"
}

# --- unpack and adapt ----------------------------------------------------------------------------

mkdir -p "$juce_cache"
rm -f "$stamp"
rm -rf "$prefix" "$prefix.partial"
mkdir -p "$prefix.partial"

if [[ $from_installed -eq 1 ]]; then
    version="$(installed_version)" ||
        die "${deb_packages[*]} (8 or later, of one version) are not both installed"
    log "copying the installed JUCE $version into $prefix"
    # Every file and link the packages installed, with its path; the folders come with them.
    dpkg-query -L "${deb_packages[@]}" | sort -u | while IFS= read -r path; do
        if [[ -f "$path" || -L "$path" ]]; then
            printf '%s\n' "${path#/}"
        fi
    done | tar -C / --no-recursion -cf - -T - | tar -C "$prefix.partial" -xf -
else
    if ! version="$(debs_version)"; then
        download_debs
        version="$(debs_version)" || die "the downloaded packages are not usable"
    else
        log "re-using the downloaded packages in $deb_dir"
    fi
    log "unpacking JUCE $version into $prefix"
    for deb in "$deb_dir"/*.deb; do
        dpkg-deb -x "$deb" "$prefix.partial"
    done
fi
mv "$prefix.partial" "$prefix"

config_dir="$(find_config_dir)" || die "the package has no JUCEConfig.cmake"

# The package's CMake files name their install location (/usr) absolutely: point them here.
# The manifest helpers it ships are built for a newer C library than Debian 12's. Without the two
# includes that import them, JUCE's CMake builds them from the module sources with our compiler.
prefix_in_sed="$(printf '%s' "$prefix" | sed 's/[\\&#]/\\&/g')"
sed -i \
    -e '/include("${CMAKE_CURRENT_LIST_DIR}\/VST3_HELPER.cmake")/d' \
    -e '/include("${CMAKE_CURRENT_LIST_DIR}\/LV2_HELPER.cmake")/d' \
    -e "s#\"/usr/#\"$prefix_in_sed/usr/#g" \
    -e "s#\"/usr\"#\"$prefix_in_sed/usr\"#g" \
    "$config_dir/JUCEConfig.cmake"
if grep -q '_HELPER\.cmake' "$config_dir/JUCEConfig.cmake"; then
    die "could not remove the helper imports from $config_dir/JUCEConfig.cmake"
fi
if grep -qE '"/usr[/"]' "$config_dir"/JUCE*.cmake; then
    die "absolute /usr paths are left in $config_dir"
fi

# juceaide cannot run here either and cannot be rebuilt from the package. Nothing in this build
# needs it (no binary data, no generated JuceHeader.h); if something does, say so plainly.
helper_dir="$(dirname "$(dirname "$config_dir")")/juce"
mkdir -p "$helper_dir"
rm -f "$helper_dir"/*
juceaide="$helper_dir/juceaide"
cat >"$juceaide" <<'EOF'
#!/bin/sh
echo "juceaide is not available with the JUCE from tools/provision-juce.sh:" \
     "targets must not use juce_add_binary_data or juce_generate_juce_header." >&2
exit 1
EOF
chmod +x "$juceaide"

# Each mend must apply whole: a framework version that no longer takes one stops the script here,
# naming the patch and the file, so that the mend is looked at again (it may no longer be needed).
for file in "${patch_files[@]}"; do
    log "applying ${file#"$patch_dir"/}"
    if ! output="$(patch --forward --batch --no-backup-if-mismatch --reject-file=- -p1 \
                         -d "$(modules_dir)" <"$file" 2>&1)"; then
        printf '%s\n' "$output" >&2
        die "tools/juce-patches/${file#"$patch_dir"/} does not apply to JUCE $version" \
            "($(sed -n 's/^+++ b\///p' "$file" | tr '\n' ' ')under $(modules_dir)):" \
            "see whether the framework now mends the fault itself, and update or remove the patch"
    fi
done

expected_stamp "$version" >"$stamp"
tree_is_complete verbose || die "the provisioned tree failed its own check"
log "JUCE $version is provisioned in $prefix"
