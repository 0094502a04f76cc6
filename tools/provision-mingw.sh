#!/usr/bin/env bash
# Provides what the Windows cross build compiles and links against, in .cache/mingw-w64/root:
#   usr/x86_64-w64-mingw32/{include,lib}  Debian 13's mingw-w64-x86-64-dev (the Windows headers,
#                                         import libraries and start-up objects) and
#                                         libz-mingw-w64-dev (zlib), unpacked with dpkg-deb;
#   casefold/                             links that spell Windows headers as the framework does;
# then libpng and libjpeg built for Windows from Debian's sources (tools/provision-mingw-libs.sh).
#
# Debian 13's headers on every release: Debian 12's MinGW-w64 10 lacks Direct2D's d2d1_2.h and
# d2d1_3.h, which the framework's renderer includes. The packages are fetched with a private apt
# configuration under .cache/mingw-w64/apt, as tools/provision-juce.sh fetches the framework; the
# system's apt sources, lists and packages are left as they are. The .debs are kept, and a stamp
# makes a second run quick.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$repo_root/.cache/mingw-w64"
apt_dir="$cache/apt"
deb_dir="$cache/debs"
prefix="$cache/root"
stamp="$cache/provisioned"
packages=(mingw-w64-common mingw-w64-x86-64-dev libz-mingw-w64-dev)

log() { echo "provision-mingw: $*"; }
die() { echo "provision-mingw: error: $*" >&2; exit 1; }

# The Windows headers spelt as the framework includes them, where MinGW-w64 spells them otherwise.
casefold_links=("Dbghelp.h dbghelp.h")

# What was unpacked: each package with the version of its kept .deb.
unpacked_versions() {
    local package file
    for package in "${packages[@]}"; do
        file="$(ls "$deb_dir/${package}_"*.deb 2>/dev/null | head -n 1 || true)"
        [[ -n "$file" ]] && dpkg-deb --info "$file" >/dev/null 2>&1 || return 1
        printf '%s=%s\n' "$package" "$(dpkg-deb --field "$file" Version)"
    done
}

expected_stamp() {
    unpacked_versions || echo "incomplete"
    printf 'prefix=%s\n' "$prefix"
    printf 'link=%s\n' "${casefold_links[@]}"
}

if [[ -f "$stamp" && "$(cat "$stamp")" == "$(expected_stamp)" && -f "$prefix/usr/x86_64-w64-mingw32/include/d2d1_3.h" ]]; then
    log "the Windows headers and libraries are provisioned in $prefix"
else
    command -v dpkg-deb >/dev/null 2>&1 || die "dpkg-deb is missing: run tools/install-deps.sh"
    # The private apt configuration of tools/provision-juce.sh, for Debian 13.
    source "$repo_root/tools/private-apt.sh"
    if ! unpacked_versions >/dev/null; then
        private_apt_configure "$apt_dir" trixie deb
        log "reading the Debian 13 package index (private apt configuration in $apt_dir)"
        DEBIAN_FRONTEND=noninteractive private_apt_in "$apt_dir" apt-get -q update
        rm -rf "$deb_dir.partial"
        mkdir -p "$deb_dir.partial"
        log "downloading ${packages[*]}"
        (cd "$deb_dir.partial" && private_apt_in "$apt_dir" apt-get -q download "${packages[@]}")
        rm -rf "$deb_dir"
        mv "$deb_dir.partial" "$deb_dir"
        rm -rf "$apt_dir"
        unpacked_versions >/dev/null || die "the downloaded packages are not usable"
    fi
    rm -f "$stamp"
    rm -rf "$prefix" "$prefix.partial"
    mkdir -p "$prefix.partial/casefold"
    for deb in "$deb_dir"/*.deb; do
        dpkg-deb -x "$deb" "$prefix.partial"
    done
    for link in "${casefold_links[@]}"; do
        read -r spelt file <<<"$link"
        [[ -f "$prefix.partial/usr/x86_64-w64-mingw32/include/$file" ]] || die "no $file among the Windows headers"
        ln -s "../usr/x86_64-w64-mingw32/include/$file" "$prefix.partial/casefold/$spelt"
    done
    mv "$prefix.partial" "$prefix"
    expected_stamp >"$stamp"
    log "the Windows headers and libraries are provisioned in $prefix"
fi

if [[ -f "$repo_root/tools/provision-mingw-libs.sh" ]]; then
    bash "$repo_root/tools/provision-mingw-libs.sh"
fi
